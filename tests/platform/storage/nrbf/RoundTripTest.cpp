/*
 * Writes object graphs with Writer, reads them back with Reader and compares the two, so the tests
 * here need no hand-made bytes. EveryRecordKind builds one large graph that two of the tests
 * share, once with equal texts merged and once without. The collection tests send lists and
 * dictionaries from Collections through the same path, then check the growth numbers and the
 * shapes that Collections refuses. A mistake that Writer and Reader make alike could go unseen
 * here; comparing against fixed bytes is the business of the writer tests.
 */
#include <gtest/gtest.h>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/GraphCompare.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"

using namespace platform::nrbf;

namespace {

Value Int(int32_t v) { return Value::Of(Primitive::Int32(v)); }
// Makes a new StringObject on each call, so equal texts in a graph start out as separate objects.
// The tests on shared texts depend on that.
Value Str(const std::string& s) { return Value::Inline(StringObject::Make(s)); }

// One value for each of the 15 primitive types that hold data. Many are picked to fail if the
// width or sign is wrong: -70000 does not fit 16 bits, 65000 is too big for Int16, 4000000000 for
// Int32, and the DateTime and UInt64 values have the top bit set. Each type may appear only once,
// because EveryRecordKind builds member names from the type names.
std::vector<Primitive> EveryPrimitive() {
  return {Primitive::Boolean(true),
          Primitive::Unsigned(PrimitiveType::Byte, 200),
          Primitive::Text(PrimitiveType::Char, "\xc3\xa9"),
          Primitive::Text(PrimitiveType::Decimal, "-12.5"),
          Primitive::Double(-0.25),
          Primitive::Signed(PrimitiveType::Int16, -3),
          Primitive::Int32(-70000),
          Primitive::Int64(-(int64_t{1} << 40)),
          Primitive::Signed(PrimitiveType::SByte, -5),
          Primitive::Single(1.5f),
          Primitive::Signed(PrimitiveType::TimeSpan, 123456789),
          Primitive::Unsigned(PrimitiveType::DateTime, 0x8000000000000123ull),
          Primitive::Unsigned(PrimitiveType::UInt16, 65000),
          Primitive::Unsigned(PrimitiveType::UInt32, 4000000000u),
          Primitive::Unsigned(PrimitiveType::UInt64, 0xfedcba9876543210ull)};
}

// One graph with every record kind the writer produces: both class records with types and
// ClassWithId, a library, strings and references to them, bare and boxed primitives of every
// type, nulls and null runs, and every array record and BinaryArray shape.
ObjectPtr EveryRecordKind() {
  auto root = ClassObject::Make("Ns.All", "Lib");
  for (const Primitive& p : EveryPrimitive()) {
    // A member declared as a primitive is written as the bare value, since its type already stands
    // in the class record.
    root->Add(std::string("bare") + PrimitiveTypeName(p.type()), TypeInfo::Primitive(p.type()),
              Value::Of(p));
    // Declared as Object, the same value has to carry its type along, which takes the other path
    // through writer and reader.
    root->Add(std::string("boxed") + PrimitiveTypeName(p.type()), TypeInfo::Object(), Value::Of(p));
  }
  root->Add("text", TypeInfo::String(), Str("text"));
  // Same text as the member above but another object, so the merging of equal texts has something
  // to merge.
  root->Add("sameText", TypeInfo::String(), Str("text"));
  root->Add("noText", TypeInfo::String(), Value::Null());
  root->Add("empty", TypeInfo::String(), Str(""));

  // Without a library this is a system class, and Value::Inline puts its record right where the
  // member's value goes, unlike the references used for the leaves below.
  auto point = ClassObject::Make("System.Drawing.Point", std::nullopt);
  point->Add("x", TypeInfo::Primitive(PrimitiveType::Int32), Int(3));
  root->Add("inPlace", TypeInfo::SystemClass("System.Drawing.Point"), Value::Inline(point));

  // All leaves have the same name, library and member list, so the first is written in full and
  // the later ones can reuse its metadata. Their library differs from the root's, which puts a
  // second library record in the stream.
  auto leaf = [](const std::string& name) {
    auto c = ClassObject::Make("Ns.Leaf", "Other, Version=2.0.0.0");
    c->Add("name", TypeInfo::String(), Str(name));
    return c;
  };
  const TypeInfo leafType = TypeInfo::Class("Ns.Leaf", "Other, Version=2.0.0.0");
  root->Add("first", leafType, Value::Reference(leaf("one")));
  root->Add("second", leafType, Value::Reference(leaf("two")));

  std::vector<Value> ints;
  for (int i = 0; i < 5; ++i) ints.push_back(Int(i * i));
  root->Add("ints", TypeInfo::PrimitiveArray(PrimitiveType::Int32),
            Value::Reference(ArrayObject::SinglePrimitive(PrimitiveType::Int32, ints)));
  std::vector<Value> bools = {Value::Of(Primitive::Boolean(false)),
                              Value::Of(Primitive::Boolean(true))};
  root->Add("bools", TypeInfo::PrimitiveArray(PrimitiveType::Boolean),
            Value::Reference(ArrayObject::SinglePrimitive(PrimitiveType::Boolean, bools)));

  std::vector<Value> objects = {
      Int(1), Value(), Str("o"), Value(), Value(), Value(), Value::Of(Primitive::Single(-2.5f))};
  // The seven listed slots hold null runs of 1 and 3, and the resize appends 400 more for 407
  // slots in all. A run of 400 does not fit the one-byte count, so the three runs cover the three
  // null records.
  objects.resize(objects.size() + 400);
  root->Add("objects", TypeInfo::ObjectArray(),
            Value::Reference(ArrayObject::SingleObject(objects)));
  // The last text also occurs in the root's own members, so sharing is tried across different
  // holders and not just within one array.
  root->Add("strings", TypeInfo::StringArray(),
            Value::Reference(ArrayObject::SingleString({Str("a"), Value(), Str("text")})));

  // Six elements for lengths 2 and 3, listed row by row: 0, 1, 2 and then 10, 11, 12.
  auto rect = ArrayObject::Single(TypeInfo::Primitive(PrimitiveType::Int32),
                                  {Int(0), Int(1), Int(2), Int(10), Int(11), Int(12)});
  // ArrayObject::Single makes a one-dimensional array, and the shape is changed afterwards. The
  // product of the lengths must still equal the number of elements, or the writer refuses the
  // array.
  rect->shape = ArrayShape::Rectangular;
  rect->lengths = {2, 3};
  root->Add("rect", TypeInfo::Object(), Value::Reference(rect));

  auto rectOffset = ArrayObject::Single(TypeInfo::String(), {Str("p"), Value(), Value(), Str("q")});
  rectOffset->shape = ArrayShape::RectangularOffset;
  rectOffset->lengths = {2, 2};
  // One bound for each dimension: rows run from 1 to 2 and columns from -1 to 0. The negative
  // bound shows that bounds are signed.
  rectOffset->lowerBounds = {1, -1};
  root->Add("rectOffset", TypeInfo::Object(), Value::Reference(rectOffset));

  auto offset = ArrayObject::Single(TypeInfo::Object(), {Int(5), Str("six")});
  // Only the shape and the bound change here; there is still one dimension with two elements.
  offset->shape = ArrayShape::SingleOffset;
  offset->lowerBounds = {5};
  root->Add("offset", TypeInfo::Object(), Value::Reference(offset));

  // Rows of different length, {1}, {2, 2} and {3, 3, 3}, and then a null in place of a fourth row.
  std::vector<Value> rows;
  for (int n = 1; n <= 3; ++n) {
    std::vector<Value> row(n, Int(n));
    rows.push_back(Value::Reference(ArrayObject::SinglePrimitive(PrimitiveType::Int32, row)));
  }
  rows.emplace_back();
  auto jagged = ArrayObject::Single(TypeInfo::PrimitiveArray(PrimitiveType::Int32), rows);
  jagged->shape = ArrayShape::Jagged;
  root->Add("jagged", TypeInfo::Object(), Value::Reference(jagged));

  // Its leaves have the layout of "first" and "second" above, so metadata is reused from records
  // held by another parent, with a null run between the two references.
  auto leaves = ArrayObject::Single(leafType, {Value::Reference(leaf("three")), Value(), Value(),
                                               Value::Reference(leaf("four"))});
  root->Add("leaves", TypeInfo::Object(), Value::Reference(leaves));
  return root;
}

// Comparing the graphs shows that the values survive. Writing the result again also catches
// details a graph comparison might pass over.
TEST(NrbfRoundTripTest, EveryRecordKindReadsBackAsWritten) {
  ObjectPtr graph = EveryRecordKind();
  auto bytes = Writer::Write(graph);
  ObjectPtr back = Reader::Read(bytes);
  nrbftest::ExpectSameGraph(Value::Inline(graph), Value::Inline(back));
  // Writing what was read gives the same bytes: nothing is lost or reordered on the way.
  EXPECT_EQ(Writer::Write(back), bytes);
}

// The flag false in Options turns off the merging of equal texts. The graph must read back the
// same either way; only the identity of the string objects differs.
TEST(NrbfRoundTripTest, WithoutSharedTextsEachStringIsItsOwnRecord) {
  ObjectPtr graph = EveryRecordKind();
  auto bytes = Writer::Write(graph, Writer::Options{false});
  ObjectPtr back = Reader::Read(bytes);
  nrbftest::ExpectSameGraph(Value::Inline(graph), Value::Inline(back));
  // The raw pointer outlives the temporary Value it came from, which is fine as long as "back"
  // holds the object.
  auto* c = Value::Inline(back).AsClass();
  EXPECT_NE(c->Get("text").object(), c->Get("sameText").object());
  auto shared = Reader::Read(Writer::Write(graph));
  auto* d = Value::Inline(shared).AsClass();
  EXPECT_EQ(d->Get("text").object(), d->Get("sameText").object());
}

TEST(NrbfRoundTripTest, CollectionsReadBackInOrder) {
  std::vector<ObjectPtr> items;
  for (int i = 0; i < 5; ++i) {
    auto item = ClassObject::Make("Ns.Item", "Lib");
    item->Add("n", TypeInfo::Primitive(PrimitiveType::Int32), Int(i));
    items.push_back(item);
  }
  Value list =
      Value::Inline(Reader::Read(Writer::Write(Collections::MakeList("Ns.Item", "Lib", items))));
  auto read = Collections::ListItems(list);
  ASSERT_EQ(read.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read[i].AsClass()->Get("n").primitive().AsInt32(), i);
  // Five items need a capacity of 8, as growth goes from 4 to 8, so three null slots follow the
  // items.
  EXPECT_EQ(list.AsClass()->Get("_items").AsArray()->elements.size(), 8u);

  std::vector<std::pair<Value, Value>> entries;
  // The keys are not in alphabetical order, so sorting them on the way would show. Each value is
  // the length of its key: 4, 5 and 3.
  for (const char* key : {"zeta", "alpha", "mid"})
    entries.emplace_back(Str(key), Value::Of(Primitive::Int64(std::string(key).size())));
  Value dict = Value::Inline(Reader::Read(Writer::Write(
      Collections::MakeDictionary(GenericArgument::String(), GenericArgument::Int64(), entries))));
  auto pairs = Collections::DictionaryEntries(dict);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].key->AsString()->value, "zeta");
  EXPECT_EQ(pairs[1].key->AsString()->value, "alpha");
  EXPECT_EQ(pairs[2].value->primitive().AsInt64(), 3);
  EXPECT_EQ(dict.AsClass()->Get("HashSize").primitive().AsInt32(), 3);

  Value empty = Value::Inline(Reader::Read(Writer::Write(
      Collections::MakeDictionary(GenericArgument::String(), GenericArgument::Boolean(), {}))));
  EXPECT_TRUE(Collections::DictionaryEntries(empty).empty());
  EXPECT_EQ(empty.AsClass()->members.size(), 3u); // no KeyValuePairs member when empty
  EXPECT_TRUE(Collections::ListItems(Value::Inline(Reader::Read(Writer::Write(
                                         Collections::MakeList("Ns.Item", "Lib", {})))))
                  .empty());
}

// Hash sizes are primes reached by doubling, not simply the next prime that fits: 8 entries give
// 17 and not 11, because the step from 7 goes to the first listed prime from 14 up. For 500 the
// sizes run 3, 7, 17, 37, 89, 197, 431, 919. List capacity starts at 4 and doubles, so 500 items
// need 512.
TEST(NrbfCollectionsTest, GrowthFollowsDotNet) {
  const std::pair<size_t, int32_t> hashSizes[] = {{0, 0},  {1, 3},   {3, 3},   {4, 7},    {7, 7},
                                                  {8, 17}, {17, 17}, {18, 37}, {500, 919}};
  for (auto [count, size] : hashSizes)
    EXPECT_EQ(Collections::DictionaryHashSize(count), size) << count;
  const std::pair<size_t, int32_t> capacities[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {500, 512}};
  for (auto [count, capacity] : capacities)
    EXPECT_EQ(Collections::ListCapacity(count), capacity) << count;
}

// Collections reports a graph of the wrong shape with runtime_error, whether the value is a class
// without the needed members or no class at all.
TEST(NrbfCollectionsTest, ShapesThatAreNoCollectionAreRefused) {
  auto notAList = ClassObject::Make("Ns.Thing", "Lib");
  EXPECT_THROW(Collections::ListItems(Value::Inline(notAList)), std::runtime_error);
  EXPECT_THROW(Collections::DictionaryEntries(Value::Inline(notAList)), std::runtime_error);
  EXPECT_THROW(Collections::ListItems(Value::Inline(StringObject::Make("x"))), std::runtime_error);

  auto list = Collections::MakeList("Ns.Item", "Lib", {ClassObject::Make("Ns.Item", "Lib")});
  // One item gives an array of 4 slots, so a _size of 9 would send a reader past its end.
  list->members[1].value = Int(9); // _size beyond the array
  EXPECT_THROW(Collections::ListItems(Value::Inline(list)), std::runtime_error);
  // A negative size has to be refused as such; turned into an unsigned number it would become
  // huge.
  list->members[1].value = Int(-1);
  EXPECT_THROW(Collections::ListItems(Value::Inline(list)), std::runtime_error);
}

} // namespace

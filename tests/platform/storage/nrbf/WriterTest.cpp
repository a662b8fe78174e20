/*
 * Compares the output of Writer, byte for byte, with streams spelled out by hand through the Bytes
 * builder, mostly in the layout .NET itself produces. Each test builds a graph, lists the expected
 * records in stream order and compares the two; some also read the result back. Ids come from one
 * counter shared by objects, strings and libraries, so they show the order in which the writer
 * first meets things, not the order of the records. One more or one fewer object therefore shifts
 * the ids after it. The last test covers graphs the writer must refuse.
 */
#include "platform/storage/nrbf/Writer.h"

#include <gtest/gtest.h>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/GraphCompare.h"
#include "platform/storage/nrbf/NrbfBytes.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/StringObject.h"

using namespace platform::nrbf;
using nrbftest::Bytes;
using nrbftest::Sys;

namespace {

// Generic type names carry the number of their arguments after a backtick, followed by the
// arguments in brackets, and the tests append those parts to this prefix.
const std::string kGeneric = "System.Collections.Generic.";

// A string can be the root itself and then takes id 1, with no class or array around it.
TEST(NrbfWriterTest, LoneStringIsHeaderStringRecordAndEnd) {
  auto bytes = Writer::Write(StringObject::Make("No Machine"));
  EXPECT_EQ(bytes, Bytes().header().string(1, "No Machine").end().data);
}

// The header takes 17 bytes, then come the record type at 17 and the id at 18 to 21, so the length
// starts at byte 22. Each length byte holds 7 bits, lowest first, with the top bit set if more
// follow: 226 is 98 + 1 * 128, giving 0x62 | 0x80 = 0xe2 and then 0x01.
TEST(NrbfWriterTest, LongStringLengthUsesSevenBitGroups) {
  std::string text(226, 'x');
  auto bytes = Writer::Write(StringObject::Make(text));
  // Stops the test before the two index accesses below if the output is too short.
  ASSERT_GT(bytes.size(), 23u);
  EXPECT_EQ(bytes[22], 0xe2);
  EXPECT_EQ(bytes[23], 0x01);
}

// The layout .NET gives a Dictionary<string,string>: the comparer and the pair array follow
// the dictionary as records of their own, the pairs are written in place with negative ids,
// the first pair carries the member list and the others reuse it.
TEST(NrbfWriterTest, DictionaryOfStringsHasDotNetLayout) {
  auto dict = Collections::MakeDictionary(
      GenericArgument::String(), GenericArgument::String(),
      {{Value::Inline(StringObject::Make("a")), Value::Inline(StringObject::Make("x"))},
       {Value::Inline(StringObject::Make("b")), Value::Inline(StringObject::Make("y"))}});
  const std::string args = "[[" + Sys("System.String") + "],[" + Sys("System.String") + "]]";
  const std::string comparer =
      kGeneric + "GenericEqualityComparer`1[[" + Sys("System.String") + "]]";
  const std::string pair = kGeneric + "KeyValuePair`2" + args;

  Bytes expected;
  // Version is 2, the number of entries, and HashSize is 3, the smallest size that holds them. The
  // comparer and the pair array are references 2 and 3, written in that order after the
  // dictionary. The pairs take their ids from the same counter with the sign turned round: -4,
  // strings 5 and 6, then -7, strings 8 and 9. The second pair is just record 1, its id, the id -4
  // it copies, and its two strings.
  expected.header()
      .u8(4)
      .i32(1)
      .str(kGeneric + "Dictionary`2" + args)
      .i32(4)
      .str("Version")
      .str("Comparer")
      .str("HashSize")
      .str("KeyValuePairs")
      .u8s({0, 3, 0, 3})
      .u8(8)
      .str(comparer)
      .u8(8)
      .str(pair + "[]")
      .i32(2)
      .ref(2)
      .i32(3)
      .ref(3)
      .u8(4)
      .i32(2)
      .str(comparer)
      .i32(0)
      .u8(7)
      .i32(3)
      .u8(0)
      .i32(1)
      .i32(2)
      .u8(3)
      .str(pair)
      .u8(4)
      .i32(-4)
      .str(pair)
      .i32(2)
      .str("key")
      .str("value")
      .u8s({1, 1})
      .string(5, "a")
      .string(6, "x")
      .u8(1)
      .i32(-7)
      .i32(-4)
      .string(8, "b")
      .string(9, "y")
      .end();
  EXPECT_EQ(Writer::Write(dict), expected.data);
}

// List<T> of a class: the library comes before the first record that names it, _items is an
// array of the capacity growth gives (4 for 2 items) with a null run at its tail, and the
// second instance reuses the first one's member list through ClassWithId.
TEST(NrbfWriterTest, ListOfClassHasDotNetLayout) {
  const std::string lib = "Lib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
  std::vector<ObjectPtr> items;
  for (int32_t n : {7, 8}) {
    auto item = ClassObject::Make("Ns.Item", lib);
    item->Add("n", TypeInfo::Primitive(PrimitiveType::Int32), Value::Of(Primitive::Int32(n)));
    items.push_back(item);
  }
  Bytes expected;
  // The library is written first but has id 2, as the root list always takes 1. The array is 3 and
  // the items are 4 and 5. Its references and the null run 13, 2 fill the 4 slots before either
  // item is written. Item 4 ends its metadata with library id 2 and then its value 7; item 5 needs
  // only the id 4 and its value 8.
  expected.header()
      .library(2, lib)
      .u8(4)
      .i32(1)
      .str(kGeneric + "List`1[[Ns.Item, " + lib + "]]")
      .i32(3)
      .str("_items")
      .str("_size")
      .str("_version")
      .u8s({4, 0, 0})
      .str("Ns.Item[]")
      .i32(2)
      .u8(8)
      .u8(8)
      .ref(3)
      .i32(2)
      .i32(2)
      .u8(7)
      .i32(3)
      .u8(0)
      .i32(1)
      .i32(4)
      .u8(4)
      .str("Ns.Item")
      .i32(2)
      .ref(4)
      .ref(5)
      .u8s({13, 2})
      .u8(5)
      .i32(4)
      .str("Ns.Item")
      .i32(1)
      .str("n")
      .u8(0)
      .u8(8)
      .i32(2)
      .i32(7)
      .u8(1)
      .i32(5)
      .i32(4)
      .i32(8)
      .end();
  EXPECT_EQ(Writer::Write(Collections::MakeList("Ns.Item", lib, items)), expected.data);
}

// Class metadata is written once per stream, as .NET does: the second dictionary, held by
// another member, is a ClassWithId of the first; its pair, in another array, is a ClassWithId
// of the first dictionary's pair; the comparer is one record for both.
TEST(NrbfWriterTest, LaterDictionariesReuseTheFirstOnesMetadata) {
  const std::string args = "[[" + Sys("System.String") + "],[" + Sys("System.String") + "]]";
  const std::string dictionary = kGeneric + "Dictionary`2" + args;
  const std::string comparer =
      kGeneric + "GenericEqualityComparer`1[[" + Sys("System.String") + "]]";
  const std::string pair = kGeneric + "KeyValuePair`2" + args;
  auto root = ClassObject::Make("Ns.Two", "Lib");
  // Both dictionaries hold the value "v" under different keys, so the second one can refer back to
  // the first one's value but has to write its own key. std::pair turns the literals into plain
  // pointers, which gives both list entries one type in spite of their different lengths.
  for (auto [member, key] : {std::pair{"a", "k"}, std::pair{"b", "k2"}})
    root->Add(
        member, TypeInfo::SystemClass(dictionary),
        Value::Reference(Collections::MakeDictionary(
            GenericArgument::String(), GenericArgument::String(),
            {{Value::Inline(StringObject::Make(key)), Value::Inline(StringObject::Make("v"))}})));

  Bytes expected;
  // Objects held by reference are written in the order they were met: dictionaries 3 and 4,
  // comparer 5, pair arrays 6 and 7. Pairs and strings are numbered only when their array is
  // written, hence -8, 9 and 10 in array 6, then -11 and 12 in array 7. The closing reference 10
  // is the shared "v".
  expected.header()
      .library(2, "Lib")
      .u8(5)
      .i32(1)
      .str("Ns.Two")
      .i32(2)
      .str("a")
      .str("b")
      .u8s({3, 3})
      .str(dictionary)
      .str(dictionary)
      .i32(2)
      .ref(3)
      .ref(4)
      // the first dictionary, in full
      .u8(4)
      .i32(3)
      .str(dictionary)
      .i32(4)
      .str("Version")
      .str("Comparer")
      .str("HashSize")
      .str("KeyValuePairs")
      .u8s({0, 3, 0, 3})
      .u8(8)
      .str(comparer)
      .u8(8)
      .str(pair + "[]")
      .i32(1)
      .ref(5)
      .i32(3)
      .ref(6)
      // the second reuses it
      .u8(1)
      .i32(4)
      .i32(3)
      .i32(1)
      .ref(5)
      .i32(3)
      .ref(7)
      .u8(4)
      .i32(5)
      .str(comparer)
      .i32(0)
      .u8(7)
      .i32(6)
      .u8(0)
      .i32(1)
      .i32(1)
      .u8(3)
      .str(pair)
      .u8(4)
      .i32(-8)
      .str(pair)
      .i32(2)
      .str("key")
      .str("value")
      .u8s({1, 1})
      .string(9, "k")
      .string(10, "v")
      // an array carries its element type each time; its pair reuses the first pair's record
      .u8(7)
      .i32(7)
      .u8(0)
      .i32(1)
      .i32(1)
      .u8(3)
      .str(pair)
      .u8(1)
      .i32(-11)
      .i32(-8)
      .string(12, "k2")
      .ref(10)
      .end();
  auto bytes = Writer::Write(root);
  EXPECT_EQ(bytes, expected.data);
  // Reading the bytes back shows that the reused metadata also leads to the right members, not
  // just to the expected bytes.
  nrbftest::ExpectSameGraph(Value::Inline(root), Value::Inline(Reader::Read(bytes)));
}

// Records of one class name with different members are different classes to the format. Each
// member list is written once, and a ClassWithId may go back to any of them.
TEST(NrbfWriterTest, EachLayoutOfAClassNameIsWrittenOnce) {
  // Builds an object of one fixed class name with whatever Int32 members the caller lists, so the
  // member list is all that tells two layouts apart.
  auto item = [](std::vector<std::pair<const char*, int32_t>> fields) {
    auto c = ClassObject::Make("Ns.Item", "Lib");
    for (auto [name, n] : fields)
      c->Add(name, TypeInfo::Primitive(PrimitiveType::Int32), Value::Of(Primitive::Int32(n)));
    return Value::Reference(c);
  };
  // The two layouts alternate, so a writer that remembered only the latest layout for a name would
  // write the lists again for the third and fourth items.
  auto root = ArrayObject::SingleObject(
      {item({{"n", 1}}), item({{"n", 2}, {"m", 3}}), item({{"n", 4}}), item({{"n", 5}, {"m", 6}})});
  Bytes expected;
  // The array first numbers its four references 2 to 5, so the library gets 6 and stands right
  // before the first item, which needs it. Items 2 and 3 are written in full, item 4 goes back to
  // 2 and item 5 to 3. The choice matters: if item 5 named 2, a reader would take one value only
  // and read the second as the start of a record.
  expected.header()
      .u8(16)
      .i32(1)
      .i32(4)
      .ref(2)
      .ref(3)
      .ref(4)
      .ref(5)
      .library(6, "Lib")
      .u8(5)
      .i32(2)
      .str("Ns.Item")
      .i32(1)
      .str("n")
      .u8(0)
      .u8(8)
      .i32(6)
      .i32(1)
      .u8(5)
      .i32(3)
      .str("Ns.Item")
      .i32(2)
      .str("n")
      .str("m")
      .u8s({0, 0})
      .u8s({8, 8})
      .i32(6)
      .i32(2)
      .i32(3)
      .u8(1)
      .i32(4)
      .i32(2)
      .i32(4)
      .u8(1)
      .i32(5)
      .i32(3)
      .i32(5)
      .i32(6)
      .end();
  auto bytes = Writer::Write(root);
  EXPECT_EQ(bytes, expected.data);
  nrbftest::ExpectSameGraph(Value::Inline(root), Value::Inline(Reader::Read(bytes)));
}

TEST(NrbfWriterTest, NullRunsUseTheShortestRecord) {
  std::vector<Value> slots;
  slots.push_back(Value::Inline(StringObject::Make("s")));
  slots.emplace_back();
  slots.push_back(Value::Of(Primitive::Int32(1)));
  // Slots added by resize are default Values, which count as null.
  slots.resize(slots.size() + 3);
  slots.push_back(Value::Of(Primitive::Int32(2)));
  slots.resize(slots.size() + 300);
  Bytes expected;
  // The 307 slots hold null runs of 1, 3 and 300. A single null takes one byte, a run up to 255
  // takes two (13 and the count), and 300 needs record 14 with a four-byte count. The runs also
  // have to end at each value between them.
  expected.header()
      .u8(16)
      .i32(1)
      .i32(static_cast<int32_t>(slots.size()))
      .string(2, "s")
      .null()
      .u8s({8, 8})
      .i32(1)
      .u8s({13, 3})
      .u8s({8, 8})
      .i32(2)
      .u8(14)
      .i32(300)
      .end();
  EXPECT_EQ(Writer::Write(ArrayObject::SingleObject(slots)), expected.data);
}

// Two separate string objects with the same text become one record and a reference to it by
// default. With the option off the second gets a record and an id of its own, 3.
TEST(NrbfWriterTest, EqualTextsAreWrittenOnceUnlessAskedOtherwise) {
  auto array = ArrayObject::SingleString(
      {Value::Inline(StringObject::Make("same")), Value::Inline(StringObject::Make("same"))});
  EXPECT_EQ(Writer::Write(array),
            Bytes().header().u8(17).i32(1).i32(2).string(2, "same").ref(2).end().data);
  EXPECT_EQ(Writer::Write(array, Writer::Options{false}),
            Bytes().header().u8(17).i32(1).i32(2).string(2, "same").string(3, "same").end().data);
}

// Unlike strings, which are merged by their text, class objects are shared by identity: both
// members hold the same pointer, so both write reference 3 and the record follows once.
TEST(NrbfWriterTest, ObjectHeldTwiceIsWrittenOnce) {
  auto shared = ClassObject::Make("Ns.Leaf", "Lib");
  auto root = ClassObject::Make("Ns.Root", "Lib");
  root->Add("a", TypeInfo::Class("Ns.Leaf", "Lib"), Value::Reference(shared));
  root->Add("b", TypeInfo::Class("Ns.Leaf", "Lib"), Value::Reference(shared));
  Bytes expected;
  // Each member of class type names its class and library id again, even when the two are equal.
  // The leaf has no members, so its library id comes right after the count of 0.
  expected.header()
      .library(2, "Lib")
      .u8(5)
      .i32(1)
      .str("Ns.Root")
      .i32(2)
      .str("a")
      .str("b")
      .u8s({4, 4})
      .str("Ns.Leaf")
      .i32(2)
      .str("Ns.Leaf")
      .i32(2)
      .i32(2)
      .ref(3)
      .ref(3)
      .u8(5)
      .i32(3)
      .str("Ns.Leaf")
      .i32(0)
      .i32(2)
      .end();
  EXPECT_EQ(Writer::Write(root), expected.data);
}

TEST(NrbfWriterTest, GraphsThatBreakTheirOwnTypesAreRefused) {
  auto bare = ClassObject::Make("Ns.C", "Lib");
  // A bare value is written without its type, so 8 bytes of Int64 where the class promises an
  // Int32 would throw a reader off for all that follows.
  bare->Add("n", TypeInfo::Primitive(PrimitiveType::Int32), Value::Of(Primitive::Int64(1)));
  EXPECT_THROW(Writer::Write(bare), std::invalid_argument);

  auto missing = ClassObject::Make("Ns.C", "Lib");
  // A bare primitive has no way to say null, so a missing value cannot be written there at all.
  missing->Add("n", TypeInfo::Primitive(PrimitiveType::Int32), Value::Null());
  EXPECT_THROW(Writer::Write(missing), std::invalid_argument);

  auto rect = ArrayObject::Single(TypeInfo::Primitive(PrimitiveType::Int32),
                                  {Value::Of(Primitive::Int32(1))});
  rect->shape = ArrayShape::Rectangular;
  // Lengths 2 and 2 call for 4 elements but the array has 1; a reader would go on to take later
  // records for elements.
  rect->lengths = {2, 2};
  EXPECT_THROW(Writer::Write(rect), std::invalid_argument);

  // A string array has room only for strings, references and nulls, not for a number.
  auto strings = ArrayObject::SingleString({Value::Of(Primitive::Int32(1))});
  EXPECT_THROW(Writer::Write(strings), std::invalid_argument);
  EXPECT_THROW(Writer::Write(nullptr), std::invalid_argument);
}

} // namespace

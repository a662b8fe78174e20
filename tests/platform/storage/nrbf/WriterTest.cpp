#include "platform/storage/nrbf/Writer.h"

#include <gtest/gtest.h>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/NrbfBytes.h"
#include "platform/storage/nrbf/StringObject.h"

using namespace platform::nrbf;
using nrbftest::Bytes;
using nrbftest::Sys;

namespace {

const std::string kGeneric = "System.Collections.Generic.";

TEST(NrbfWriterTest, LoneStringIsHeaderStringRecordAndEnd) {
  auto bytes = Writer::Write(StringObject::Make("No Machine"));
  EXPECT_EQ(bytes, Bytes().header().string(1, "No Machine").end().data);
}

TEST(NrbfWriterTest, LongStringLengthUsesSevenBitGroups) {
  std::string text(226, 'x');
  auto bytes = Writer::Write(StringObject::Make(text));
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

TEST(NrbfWriterTest, NullRunsUseTheShortestRecord) {
  std::vector<Value> slots;
  slots.push_back(Value::Inline(StringObject::Make("s")));
  slots.emplace_back();
  slots.push_back(Value::Of(Primitive::Int32(1)));
  slots.resize(slots.size() + 3);
  slots.push_back(Value::Of(Primitive::Int32(2)));
  slots.resize(slots.size() + 300);
  Bytes expected;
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

TEST(NrbfWriterTest, EqualTextsAreWrittenOnceUnlessAskedOtherwise) {
  auto array = ArrayObject::SingleString(
      {Value::Inline(StringObject::Make("same")), Value::Inline(StringObject::Make("same"))});
  EXPECT_EQ(Writer::Write(array),
            Bytes().header().u8(17).i32(1).i32(2).string(2, "same").ref(2).end().data);
  EXPECT_EQ(Writer::Write(array, Writer::Options{false}),
            Bytes().header().u8(17).i32(1).i32(2).string(2, "same").string(3, "same").end().data);
}

TEST(NrbfWriterTest, ObjectHeldTwiceIsWrittenOnce) {
  auto shared = ClassObject::Make("Ns.Leaf", "Lib");
  auto root = ClassObject::Make("Ns.Root", "Lib");
  root->Add("a", TypeInfo::Class("Ns.Leaf", "Lib"), Value::Reference(shared));
  root->Add("b", TypeInfo::Class("Ns.Leaf", "Lib"), Value::Reference(shared));
  Bytes expected;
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
  bare->Add("n", TypeInfo::Primitive(PrimitiveType::Int32), Value::Of(Primitive::Int64(1)));
  EXPECT_THROW(Writer::Write(bare), std::invalid_argument);

  auto missing = ClassObject::Make("Ns.C", "Lib");
  missing->Add("n", TypeInfo::Primitive(PrimitiveType::Int32), Value::Null());
  EXPECT_THROW(Writer::Write(missing), std::invalid_argument);

  auto rect = ArrayObject::Single(TypeInfo::Primitive(PrimitiveType::Int32),
                                  {Value::Of(Primitive::Int32(1))});
  rect->shape = ArrayShape::Rectangular;
  rect->lengths = {2, 2};
  EXPECT_THROW(Writer::Write(rect), std::invalid_argument);

  auto strings = ArrayObject::SingleString({Value::Of(Primitive::Int32(1))});
  EXPECT_THROW(Writer::Write(strings), std::invalid_argument);
  EXPECT_THROW(Writer::Write(nullptr), std::invalid_argument);
}

} // namespace

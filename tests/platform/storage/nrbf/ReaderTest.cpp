/*
 * Feeds hand-built NRBF streams, the .NET binary serialization format, to Reader and checks the
 * object graph that comes back. Each test chains calls on a Bytes builder in exact stream order,
 * from header to end record, then passes the result through Root and walks it with Get, AsClass,
 * AsArray and the like. The leading u8 of a record is its type number, and the next i32 is usually
 * its object id, which later references and ClassWithId records name. The expected values depend
 * on those ids and counts, so a change to one byte call usually needs a matching change further
 * down.
 */
#include "platform/storage/nrbf/Reader.h"

#include <gtest/gtest.h>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/NrbfBytes.h"
#include "platform/storage/nrbf/StringObject.h"

using namespace platform::nrbf;
using nrbftest::Bytes;

namespace {

// Wraps the object read from the stream in a Value, so that a test can use the same accessors on
// the root as on a member or an array element.
Value Root(const Bytes& b) { return Value::Inline(Reader::Read(b.data)); }

// A List<Ns.Entity> as .NET writes it: capacity 4, two references, a null run, then the class
// records after the array, the second a ClassWithId that also refers back to a string.
TEST(NrbfReaderTest, ListOfClassWithClassWithIdAndNullRun) {
  const std::string lib = "Program, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
  Bytes b;
  // Record 4 is the list with id 1, whose _items refers to array 3 before that array is written.
  // The array (record 7) declares 4 slots, filled by references 31 and 86 plus the pair 13, 2, a
  // run of two nulls. Record 5 then gives entity 31 with its member names and types, while record
  // 1 gives entity 86 as "same class as 31" followed by bare values only.
  b.header()
      .library(2, lib)
      .u8(4)
      .i32(1)
      .str("System.Collections.Generic.List`1[[Ns.Entity, " + lib + "]]")
      .i32(3)
      .str("_items")
      .str("_size")
      .str("_version")
      .u8s({4, 0, 0})
      .str("Ns.Entity[]")
      .i32(2)
      .u8(8)
      .u8(8)
      .ref(3)
      .i32(2)
      .i32(5)
      .u8(7)
      .i32(3)
      .u8(0)
      .i32(1)
      .i32(4)
      .u8(4)
      .str("Ns.Entity")
      .i32(2)
      .ref(31)
      .ref(86)
      .u8s({13, 2})
      .u8(5)
      .i32(31)
      .str("Ns.Entity")
      .i32(3)
      .str("entityName")
      .str("level")
      .str("xp")
      .u8s({1, 0, 0})
      .u8(8)
      .u8(16)
      .i32(2)
      .string(111, "")
      .i32(1)
      .raw<uint64_t>(2)
      .u8(1)
      .i32(86)
      .i32(31)
      .ref(111)
      .i32(7)
      .raw<uint64_t>(0xffffffffffffffffull)
      .end();
  Value root = Root(b);
  auto items = Collections::ListItems(root);
  ASSERT_EQ(items.size(), 2u);
  // ListItems stops at _size, which is 2, while the array behind it keeps all 4 slots, with the
  // null run spread out into elements 2 and 3.
  EXPECT_EQ(root.AsClass()->Get("_items").AsArray()->elements.size(), 4u);
  EXPECT_TRUE(root.AsClass()->Get("_items").AsArray()->elements[3].isNull());
  const ClassObject* second = items[1].AsClass();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->name, "Ns.Entity");
  // Record 86 names neither class nor library; both come from record 31, which it points to.
  EXPECT_EQ(second->library, lib);
  EXPECT_EQ(second->Get("level").primitive().AsInt32(), 7);
  // The largest UInt64 would come out as -1 if the value passed through a signed type.
  EXPECT_EQ(second->Get("xp").primitive().AsUnsigned(), 0xffffffffffffffffull);
  // The reused string is the very object the first entity holds.
  EXPECT_EQ(second->Get("entityName").object(), items[0].AsClass()->Get("entityName").object());
  // The same string object can be reached in place from one entity and through a reference from
  // the other. The flag belongs to the Value that holds it, not to the string.
  EXPECT_TRUE(second->Get("entityName").byReference());
}

// References to records written later (the usual case) and earlier (a repeated string).
TEST(NrbfReaderTest, ReferencesResolveForwardAndBackward) {
  Bytes b;
  // The type bytes 4, 1, 1, 2 mean class, string, string and object. Reference 4 comes before
  // record 4 exists and has to be filled in later, while reference 3 points to the string just
  // read. The last long, type 9, takes 8 bytes.
  b.header()
      .library(2, "Lib")
      .u8(5)
      .i32(1)
      .str("Ns.Node")
      .i32(4)
      .str("later")
      .str("text")
      .str("again")
      .str("self")
      .u8s({4, 1, 1, 2})
      .str("Ns.Leaf")
      .i32(2)
      .i32(2)
      .ref(4)
      .string(3, "hello")
      .ref(3)
      .ref(4)
      .u8(5)
      .i32(4)
      .str("Ns.Leaf")
      .i32(1)
      .str("n")
      .u8(0)
      .u8(9)
      .i32(2)
      .i64(-42)
      .end();
  Value root = Root(b);
  const ClassObject* node = root.AsClass();
  ASSERT_NE(node, nullptr);
  const ClassObject* leaf = node->Get("later").AsClass();
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->Get("n").primitive().AsInt64(), -42);
  EXPECT_EQ(node->Get("again").AsString()->value, "hello");
  EXPECT_EQ(node->Get("again").object(), node->Get("text").object());
  // In spite of its name this member refers to record 4, the leaf, and not to the node itself.
  // What counts is that two references to one id give one object.
  EXPECT_EQ(node->Get("self").object(), node->Get("later").object());
}

// A ClassWithId may reuse any earlier class record, wherever that record sits: here the
// second holder reuses the first holder's members, and its value-type point reuses those of the
// point written in place inside the first holder. Ids far from 1, 2, 3... are as good as any.
TEST(NrbfReaderTest, ClassWithIdReusesMetadataOfARecordUnderAnotherParent) {
  // The largest Int32 and a large negative number rule out any lookup that uses ids as indexes
  // into a table.
  const int32_t farId = 0x7fffffff;
  const int32_t farValueId = -2000000000;
  Bytes b;
  // The first holder (id 2) carries its point in place as a full record with id -3. The second is
  // record 1 with its own id and then 2, the id of the record it copies; its point is again record
  // 1, with farValueId and then -3. Only the numbers 7 and 8 are written as data for the two
  // points.
  b.header()
      .u8(16)
      .i32(1)
      .i32(2)
      .ref(2)
      .ref(farId)
      .u8(4)
      .i32(2)
      .str("Ns.Holder")
      .i32(1)
      .str("p")
      .u8(3)
      .str("Ns.Point")
      .u8(4)
      .i32(-3)
      .str("Ns.Point")
      .i32(1)
      .str("x")
      .u8(0)
      .u8(8)
      .i32(7)
      .u8(1)
      .i32(farId)
      .i32(2)
      .u8(1)
      .i32(farValueId)
      .i32(-3)
      .i32(8)
      .end();
  Value root = Root(b);
  const ArrayObject* holders = root.AsArray();
  ASSERT_NE(holders, nullptr);
  ASSERT_EQ(holders->elements.size(), 2u);
  // The first point holds 7 and the second 8, so the increment in the loop also checks that the
  // holders keep their array order.
  int32_t expectedX = 7;
  for (const Value& h : holders->elements) {
    const ClassObject* holder = h.AsClass();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->name, "Ns.Holder");
    ASSERT_EQ(holder->members.size(), 1u);
    // The declared type of the member has to survive the reuse too, since it tells the reader how
    // to read the value that follows.
    EXPECT_TRUE(holder->members[0].type == TypeInfo::SystemClass("Ns.Point"));
    const ClassObject* point = holder->Get("p").AsClass();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->name, "Ns.Point");
    // Record type 4 has no library id, and that makes it a system class whatever its name says.
    EXPECT_TRUE(point->isSystemClass());
    ASSERT_EQ(point->members.size(), 1u);
    EXPECT_EQ(point->members[0].name, "x");
    EXPECT_TRUE(point->members[0].type == TypeInfo::Primitive(PrimitiveType::Int32));
    EXPECT_EQ(point->Get("x").primitive().AsInt32(), expectedX++);
  }
  // A reused class record keeps its own id; only the member list is taken from the earlier one.
  EXPECT_EQ(holders->elements[1].object()->id, farId);
  EXPECT_EQ(holders->elements[1].AsClass()->Get("p").object()->id, farValueId);
}

// The three null records differ in how they store their count: none for a single null, one byte
// after 13, four bytes after 14. The nine slots add up as 1 string, 1 null, 3 nulls, 1 reference,
// 2 nulls and 1 string.
TEST(NrbfReaderTest, NullRecordsFillArraySlots) {
  Bytes b;
  b.header()
      .u8(17)
      .i32(1)
      .i32(9)
      .string(2, "Hello")
      .null()
      .u8s({13, 3})
      .ref(2)
      .u8(14)
      .i32(2)
      .string(3, "")
      .end();
  Value root = Root(b);
  const ArrayObject* a = root.AsArray();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->elements.size(), 9u);
  // Slots 1 to 4 come from two adjacent null records, slots 6 and 7 from the third. A run that was
  // one too long or too short would shift the strings at 5 and 8.
  const bool isNull[] = {false, true, true, true, true, false, true, true, false};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(a->elements[i].isNull(), isNull[i]) << i;
  EXPECT_EQ(a->elements[5].AsString()->value, "Hello");
  EXPECT_EQ(a->elements[8].AsString()->value, "");
}

// Records without member types carry every value as a record of its own; a library may come
// just before the record that needs it, even inside a member.
TEST(NrbfReaderTest, ClassesWithoutMemberTypes) {
  Bytes b;
  // With no declared types, a number has to bring its own: 8, 8, 12 is a typed primitive record,
  // type Int32, value 12, and 8, 1, 1 is a Boolean that is true. The library record sits between
  // the second and third member and must not be taken for the value of "inner".
  b.header()
      .u8(2)
      .i32(1)
      .str("System.Thing")
      .i32(3)
      .str("count")
      .str("name")
      .str("inner")
      .u8s({8, 8})
      .i32(12)
      .string(2, "n")
      .library(3, "Lib")
      .u8(3)
      .i32(4)
      .str("Ns.Inner")
      .i32(1)
      .str("flag")
      .i32(3)
      .u8s({8, 1, 1})
      .end();
  Value root = Root(b);
  const ClassObject* thing = root.AsClass();
  ASSERT_NE(thing, nullptr);
  EXPECT_FALSE(thing->memberTypesKnown);
  EXPECT_TRUE(thing->isSystemClass());
  EXPECT_EQ(thing->Get("count").primitive().AsInt32(), 12);
  EXPECT_EQ(thing->Get("name").AsString()->value, "n");
  const ClassObject* inner = thing->Get("inner").AsClass();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->library, "Lib");
  EXPECT_TRUE(inner->Get("flag").primitive().AsBoolean());
  // The inner object was written where the member's value stands, not in a later record reached
  // through a reference.
  EXPECT_FALSE(thing->Get("inner").byReference());
}

TEST(NrbfReaderTest, PrimitiveArraysAndBinaryArrayShapes) {
  Bytes b;
  // The root is an object array of four references, each to an array in another form: 15 is a
  // plain primitive array, 7 a general one that states its shape, rank, lengths and element type.
  // Only shapes with an offset have lower bounds after the lengths, here the 10 in array 4.
  b.header()
      .u8(16)
      .i32(1)
      .i32(4)
      .ref(2)
      .ref(3)
      .ref(4)
      .ref(5)
      .u8(15)
      .i32(2)
      .i32(3)
      .u8(11)
      .f32(1.5f)
      .f32(-0.0f)
      .f32(10.827f)
      .u8(7)
      .i32(3)
      .u8(2)
      .i32(2)
      .i32(2)
      .i32(2)
      .u8(0)
      .u8(7)
      .raw<int16_t>(1)
      .raw<int16_t>(2)
      .raw<int16_t>(3)
      .raw<int16_t>(4)
      .u8(7)
      .i32(4)
      .u8(3)
      .i32(1)
      .i32(2)
      .i32(10)
      .u8(1)
      .string(6, "ten")
      .null()
      .u8(15)
      .i32(5)
      .i32(2)
      .u8(3)
      .u8('a')
      .u8s({0xe2, 0x82, 0xac})
      .end();
  Value value = Root(b);
  const ArrayObject* root = value.AsArray();
  ASSERT_NE(root, nullptr);
  const ArrayObject* singles = root->elements[0].AsArray();
  EXPECT_EQ(singles->form, ArrayObject::Form::SinglePrimitive);
  // Exact comparison is right here, because the same four bytes go in and come out with no
  // arithmetic between.
  EXPECT_EQ(singles->elements[2].primitive().AsSingle(), 10.827f);
  const ArrayObject* rect = root->elements[1].AsArray();
  EXPECT_EQ(rect->shape, ArrayShape::Rectangular);
  // A 2 by 2 array is kept as one flat list of 4 elements, with the lengths beside it.
  EXPECT_EQ(rect->lengths, (std::vector<int32_t>{2, 2}));
  EXPECT_EQ(rect->elements[3].primitive().AsSigned(), 4);
  const ArrayObject* offset = root->elements[2].AsArray();
  EXPECT_EQ(offset->shape, ArrayShape::SingleOffset);
  // The bound is only recorded: the item .NET would find at index 10 is element 0 here.
  EXPECT_EQ(offset->lowerBounds, std::vector<int32_t>{10});
  EXPECT_EQ(offset->elements[0].AsString()->value, "ten");
  const ArrayObject* chars = root->elements[3].AsArray();
  EXPECT_EQ(chars->elements[0].primitive().AsText(), "a");
  // Chars are stored as UTF-8, so the array length counts characters and not bytes: 2 chars take 1
  // + 3 bytes here.
  EXPECT_EQ(chars->elements[1].primitive().AsText(), "\xe2\x82\xac");
}

// The end record closes the message, and what follows it is not read as records. A stream may
// therefore sit in front of other data.
TEST(NrbfReaderTest, StopsAtMessageEnd) {
  Bytes b;
  b.header().string(1, "id").end().u8s({0xde, 0xad, 0xbe, 0xef});
  EXPECT_EQ(Root(b).AsString()->value, "id");
}

} // namespace

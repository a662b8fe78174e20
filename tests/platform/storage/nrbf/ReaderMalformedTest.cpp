/*
 * Feeds broken streams to the reader and requires a std::runtime_error whose text starts with
 * "NRBF: ". Damage comes in three ways: a good stream cut at each length, handmade streams with
 * one chosen fault, and a good stream with single bytes replaced. The first two check the message;
 * the last accepts success as well.
 */
#include "platform/storage/nrbf/Reader.h"

#include <gtest/gtest.h>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Documents.h"
#include "platform/storage/nrbf/NrbfBytes.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"

using namespace platform::nrbf;
using nrbftest::Bytes;

namespace {

// The message of the std::runtime_error the reader throws, or "" when it throws none.
std::string ReadError(const std::vector<uint8_t>& bytes) {
  // Other exceptions, such as bad_alloc from a huge length, are not caught here and fail the test.
  try {
    Reader::Read(bytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Packs classes, a list, a dictionary, boxed values, nulls and a primitive array into one stream,
// so that cuts and byte changes land in many kinds of record.
std::vector<uint8_t> SampleWithEveryKind() {
  auto root = ClassObject::Make("Ns.Root", "Lib");
  std::vector<ObjectPtr> items;
  // Items of the same class let the writer describe it once and refer back to it.
  for (int i = 0; i < 3; ++i) {
    auto item = ClassObject::Make("Ns.Item", "Lib");
    item->Add("name", TypeInfo::String(), Value::Inline(StringObject::Make("same")));
    item->Add("when", TypeInfo::Primitive(PrimitiveType::Int64), Value::Of(Primitive::Int64(i)));
    items.push_back(item);
  }
  root->Add("list", TypeInfo::SystemClass(Collections::ListTypeName("Ns.Item", "Lib")),
            Value::Reference(Collections::MakeList("Ns.Item", "Lib", items)));
  root->Add("dict",
            TypeInfo::SystemClass(Collections::DictionaryTypeName(GenericArgument::String(),
                                                                  GenericArgument::Object())),
            Value::Reference(Collections::MakeDictionary(
                GenericArgument::String(), GenericArgument::Object(),
                {{Value::Inline(StringObject::Make("k")), Value::Of(Primitive::Single(2.5f))}})));
  // One filled slot at index 7 leaves null runs of 7 and 292; the second is too long for a count
  // of one byte.
  std::vector<Value> slots(300);
  slots[7] = Value::Of(Primitive::Text(PrimitiveType::Decimal, "1.5"));
  root->Add("nulls", TypeInfo::ObjectArray(), Value::Reference(ArrayObject::SingleObject(slots)));
  root->Add(
      "ints", TypeInfo::PrimitiveArray(PrimitiveType::Int32),
      Value::Reference(ArrayObject::SinglePrimitive(
          PrimitiveType::Int32, {Value::Of(Primitive::Int32(1)), Value::Of(Primitive::Int32(2))})));
  return Writer::Write(root);
}

TEST(NrbfReaderMalformedTest, EveryTruncationIsAClearError) {
  for (const auto& whole : {SampleWithEveryKind(), Documents::WriteStats({{"a", 1}, {"b", 2.5f}}),
                            Documents::WriteString("8c3f")}) {
    // The whole stream must read well first, or the failures of its cuts would prove nothing.
    ASSERT_EQ(ReadError(whole), "");
    // Starts at the empty stream and stops one byte short of the whole, where just the end record
    // is missing.
    for (size_t n = 0; n < whole.size(); ++n) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
      EXPECT_EQ(ReadError(cut).rfind("NRBF: ", 0), 0u) << "cut at " << n;
    }
  }
}

struct Case {
  const char* name;
  Bytes bytes;
  const char* message; // a fragment of the expected error
};

// Stops right after the member count. The caller appends the member names, their type codes and
// the values, as in str("m").u8(2) for one member of type object.
Bytes OneClass(int32_t memberCount) {
  return Bytes().header().u8(4).i32(1).str("C").i32(memberCount);
}

// Each case should break one rule and be sound up to that point, since the reader reports the
// first fault it meets and the fragment has to match that one.
std::vector<Case> MalformedCases() {
  std::vector<Case> cases;
  auto add = [&](const char* name, Bytes b, const char* message) {
    cases.push_back({name, std::move(b), message});
  };
  add("empty", Bytes(), "truncated header record type");
  add("no header", Bytes().string(1, "x").end(), "not an NRBF stream");
  add("version 2", Bytes().u8(0).i32(1).i32(-1).i32(2).i32(0).end(),
      "unsupported format version 2.0");
  add("no end", Bytes().header().string(1, "x"), "truncated record type");
  // The stream ends right after the count, so the error must come from comparing the count with
  // the bytes left.
  add("huge member count", OneClass(0x7fffffff), "member count 2147483647 exceeds");
  add("negative member count", OneClass(-1), "negative member count");
  // The five bytes decode to 0x7fffffff: four times seven set bits, then 7 shifted left by 28.
  add("huge string", Bytes().header().u8(6).i32(1).u8s({0xff, 0xff, 0xff, 0xff, 0x07}),
      "truncated string: needs 2147483647 bytes");
  // The fifth byte still has its high bit set and so asks for a sixth, which a 32-bit length
  // cannot need.
  add("string length of six bytes",
      Bytes().header().u8(6).i32(1).u8s({0xff, 0xff, 0xff, 0xff, 0xff, 0x01}), "bad length prefix");
  add("huge primitive array", Bytes().header().u8(15).i32(1).i32(0x7fffffff).u8(9),
      "array of 2147483647 Int64 exceeds");
  // Three Int64 take 24 bytes, but only 9 are left, counting the end record.
  add("huge Int64 array beyond bytes", Bytes().header().u8(15).i32(1).i32(3).u8(9).i64(1).end(),
      "array of 3 Int64 exceeds");
  add("huge object array", Bytes().header().u8(16).i32(1).i32(0x7fffffff),
      "more slots than the stream can fill");
  add("negative array length", Bytes().header().u8(17).i32(1).i32(-1).end(),
      "negative array length");
  // 65536 times 65536 is 2^32, which would wrap to 0 in 32-bit arithmetic and pass as an empty
  // array.
  add("huge rectangular array",
      Bytes().header().u8(7).i32(1).u8(2).i32(2).i32(65536).i32(65536).u8(2).end(),
      "more than 2^31 elements");
  // The run is exactly as long as the array, so it fits; a few bytes would claim about two billion
  // slots, and only the limit on slots stops that.
  add("null run filling a huge array",
      Bytes().header().u8(7).i32(1).u8(0).i32(1).i32(0x7ffffff0).u8(2).u8(14).i32(0x7ffffff0).end(),
      "more slots than the stream can fill");
  add("null run past the array", Bytes().header().u8(16).i32(1).i32(2).u8s({13, 3}).end(),
      "a run of 3 nulls does not fit");
  add("empty null run", Bytes().header().u8(16).i32(1).i32(2).u8s({13, 0}).end(),
      "a run of 0 nulls");
  // The same run record is accepted in arrays, but a member has room for one value.
  add("null run in a member", OneClass(1).str("m").u8(2).u8s({13, 2}).end(),
      "unexpected record type 13 in a member");
  add("bad rank", Bytes().header().u8(7).i32(1).u8(0).i32(0).end(), "bad array rank 0");
  add("bad array type", Bytes().header().u8(7).i32(1).u8(6).i32(1).i32(0).u8(2).end(),
      "bad binary array type 6");
  add("bad record type at top", Bytes().header().u8(0x16).end(), "unexpected record type 22");
  add("null at top", Bytes().header().null().end(), "unexpected record type 10");
  add("bad record type in a member", OneClass(1).str("m").u8(2).u8(0x63).end(),
      "unexpected record type 99 in a member");
  add("end inside an array", Bytes().header().u8(16).i32(1).i32(1).end(),
      "unexpected record type 11");
  add("bad binary type", OneClass(1).str("m").u8(8).end(), "bad binary type 8");
  add("primitive type 4", OneClass(1).str("m").u8(0).u8(4).end(), "bad primitive type 4");
  add("boxed String", OneClass(1).str("m").u8(2).u8s({8, 18}).end(), "bad primitive type 18");
  add("boxed Null", OneClass(1).str("m").u8(2).u8s({8, 17}).end(), "bad primitive type 17");
  add("bad Char", OneClass(1).str("m").u8(0).u8(3).u8(0xff).end(), "bad UTF-8 lead byte");
  add("unknown library", Bytes().header().u8(5).i32(1).str("C").i32(0).i32(7).end(),
      "library id 7 names no library");
  add("library id 0", Bytes().header().library(0, "L").end(), "library id 0 is not positive");
  add("library twice", Bytes().header().library(2, "L").library(2, "M").end(),
      "library id 2 defined twice");
  add("unknown metadata", Bytes().header().u8(1).i32(1).i32(5).end(), "metadata id 5");
  add("object id twice", Bytes().header().string(1, "a").string(1, "b").end(),
      "object id 1 used twice");
  // The header names root 0 too, so the error is about the id itself and not about a root that was
  // not found.
  add("object id 0", Bytes().header(0).string(0, "a").end(), "object id 0");
  add("reference to 0", OneClass(1).str("m").u8(1).ref(0).end(), "reference to object id 0");
  add("unknown reference", OneClass(1).str("m").u8(1).ref(9).end(), "names object id 9");
  add("no root", Bytes().header(3).string(1, "a").end(), "root object id 3");
  add("self reference", OneClass(1).str("m").u8(2).ref(1).end(), "reference cycle");
  add("cycle of two",
      Bytes()
          .header()
          .u8(4)
          .i32(1)
          .str("A")
          .i32(1)
          .str("b")
          .u8(2)
          .ref(2)
          .u8(4)
          .i32(2)
          .str("B")
          .i32(1)
          .str("a")
          .u8(2)
          .ref(1)
          .end(),
      "reference cycle");
  // The root is a plain string that refers to nothing. Objects 2 and 3 refer to each other, so a
  // check that starts from the root alone would miss them.
  add("cycle among unreachable records",
      Bytes()
          .header()
          .string(1, "root")
          .u8(4)
          .i32(2)
          .str("A")
          .i32(1)
          .str("b")
          .u8(2)
          .ref(3)
          .u8(4)
          .i32(3)
          .str("B")
          .i32(1)
          .str("a")
          .u8(2)
          .ref(2)
          .end(),
      "reference cycle");
  {
    Bytes nested = Bytes().header();
    // Each record begins where the member value of the one before is due, so they nest while being
    // read. The limit is hit long before the input runs out, which is why no end record is needed.
    for (int i = 1; i <= 100; ++i) nested.u8(4).i32(i).str("N").i32(1).str("n").u8(2);
    nested.null();
    add("records nested too deep", nested, "records nested deeper than 64");
  }
  {
    Bytes chain = Bytes().header();
    // These records stand side by side and each refers ahead to an id not yet read. Reading them
    // nests nothing; the depth appears once the references are followed. Record 201 gives the last
    // one a target.
    for (int i = 1; i <= 200; ++i) chain.u8(4).i32(i).str("N").i32(1).str("n").u8(2).ref(i + 1);
    chain.string(201, "tail").end();
    add("references chained too deep", chain, "deeper than 64 levels");
  }
  {
    // The same chain written from its far end: each record refers to the one before it, so a
    // check that only measures the path it happens to walk sees no long chain.
    Bytes backwards = Bytes().header(200);
    // Record 1 holds null and ends the chain, while the header names 200, so the whole chain hangs
    // from the root.
    backwards.u8(4).i32(1).str("N").i32(1).str("n").u8(2).null();
    for (int i = 2; i <= 200; ++i) backwards.u8(4).i32(i).str("N").i32(1).str("n").u8(2).ref(i - 1);
    backwards.end();
    add("references chained too deep, written backwards", backwards, "deeper than 64 levels");
  }
  return cases;
}

TEST(NrbfReaderMalformedTest, BadInputGivesAClearError) {
  for (auto& c : MalformedCases()) {
    std::string error = ReadError(c.bytes.data);
    EXPECT_EQ(error.rfind("NRBF: ", 0), 0u) << c.name << ": " << error;
    // The fragment ties the error to the intended fault, since the prefix alone would also accept
    // an unrelated one.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

TEST(NrbfReaderMalformedTest, EverySingleByteChangeIsSafe) {
  // Whatever one changed byte does, the reader either reads a graph or says what is wrong.
  auto whole = SampleWithEveryKind();
  for (size_t i = 0; i < whole.size(); ++i) {
    // As the top byte of a little-endian count, 0x7f makes it huge and 0xff makes it negative; in
    // a string length, 0xff also asks for another byte.
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7f}, uint8_t{0xff}}) {
      auto changed = whole;
      changed[i] = v;
      try {
        // Nothing is expected of the result: another exception type would escape and fail the
        // test, and a crash would end it.
        Reader::Read(changed);
      } catch (const std::runtime_error&) {
      }
    }
  }
}

} // namespace

/*
 * Takes statistics and lone strings through the serialized form and back, and pins one statistics
 * file byte for byte. The round trips show that writer and reader agree with each other; the
 * handmade bytes show that they agree with the format. Streams that are well formed but hold
 * something else must be refused by the document reader.
 */
#include "platform/storage/nrbf/Documents.h"

#include <bit>
#include <gtest/gtest.h>

#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/NrbfBytes.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"

using namespace platform::nrbf;
using nrbftest::Bytes;
using nrbftest::Sys;

namespace {

TEST(NrbfDocumentsTest, StatisticsKeepTypesAndOrder) {
  // The values mix int and float on purpose. 16777217.0f is stored as 16777216, a whole number,
  // and still has to come back as a float.
  const platform::StatsMap stats = {{"played_games", 3},
                                    {"total_app_time", 0.1f},
                                    {"total_nb_bonus", -2},
                                    {"total_played_time", 16777217.0f},
                                    {"total_soft_currency", 0}};
  auto back = Documents::ReadStats(Documents::WriteStats(stats));
  ASSERT_EQ(back.size(), stats.size());
  for (size_t i = 0; i < stats.size(); ++i) {
    EXPECT_EQ(back[i].first, stats[i].first);
    // The index tells which type the variant holds; the std::get calls below would throw if it
    // differed.
    ASSERT_EQ(back[i].second.index(), stats[i].second.index()) << stats[i].first;
    // Floats are compared by their bits, so even a change that == overlooks, such as the sign of
    // zero, would fail.
    if (auto* f = std::get_if<float>(&stats[i].second))
      EXPECT_EQ(std::bit_cast<uint32_t>(std::get<float>(back[i].second)),
                std::bit_cast<uint32_t>(*f));
    else
      EXPECT_EQ(std::get<int32_t>(back[i].second), std::get<int32_t>(stats[i].second));
  }
  EXPECT_TRUE(Documents::ReadStats(Documents::WriteStats({})).empty());
}

// Boxed values stand as MemberPrimitiveTyped records: 08 08 and an Int32, 08 0b and a Single.
TEST(NrbfDocumentsTest, StatisticsFileIsADictionaryOfBoxedNumbers) {
  const std::string args = "[[" + Sys("System.String") + "],[" + Sys("System.Object") + "]]";
  const std::string generic = "System.Collections.Generic.";
  const std::string comparer =
      generic + "GenericEqualityComparer`1[[" + Sys("System.String") + "]]";
  const std::string pair = generic + "KeyValuePair`2" + args;
  Bytes expected;
  // The four member type codes 0, 3, 0, 3 come first, then the detail for each in turn: 8 for
  // Int32 after a 0, a type name after a 3. Then follow the values: Version 2, a reference to
  // object 2, HashSize 3 and a reference to object 3. Those two objects come after the dictionary.
  // The first pair spells out its class under id -4; the second is a short record 1 that points
  // back to -4 for it.
  expected.header()
      .u8(4)
      .i32(1)
      .str(generic + "Dictionary`2" + args)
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
      .u8s({1, 2})
      .string(5, "played_games")
      .u8s({8, 8})
      .i32(7)
      .u8(1)
      .i32(-6)
      .i32(-4)
      .string(7, "total_app_time")
      .u8s({8, 11})
      .f32(12.5f)
      .end();
  EXPECT_EQ(Documents::WriteStats({{"played_games", 7}, {"total_app_time", 12.5f}}), expected.data);
}

TEST(NrbfDocumentsTest, StatisticsOfAnotherShapeAreRefused) {
  // Writing refuses a repeated key with invalid_argument, while the refusals on reading below are
  // runtime_error.
  EXPECT_THROW(Documents::WriteStats({{"a", 1}, {"a", 2}}), std::invalid_argument);

  // Builds a stream with the single key "k", so that a case differs only in its value.
  auto dictionary = [](GenericArgument value, Value v) {
    return Writer::Write(Collections::MakeDictionary(
        GenericArgument::String(), value, {{Value::Inline(StringObject::Make("k")), v}}));
  };
  // Each stream comes from the writer itself, so the refusal concerns the content: a lone string,
  // an Int64, text or null as a value, a repeated key, and keys that are not strings.
  const std::vector<std::vector<uint8_t>> refused = {
      Documents::WriteString("not a map"),
      dictionary(GenericArgument::Object(), Value::Of(Primitive::Int64(1))),
      dictionary(GenericArgument::Object(), Value::Inline(StringObject::Make("1"))),
      dictionary(GenericArgument::Object(), Value::Null()),
      Writer::Write(Collections::MakeDictionary(
          GenericArgument::String(), GenericArgument::Object(),
          {{Value::Inline(StringObject::Make("k")), Value::Of(Primitive::Int32(1))},
           {Value::Inline(StringObject::Make("k")), Value::Of(Primitive::Int32(2))}})),
      Writer::Write(Collections::MakeDictionary(
          GenericArgument::Int32(), GenericArgument::Object(),
          {{Value::Of(Primitive::Int32(1)), Value::Of(Primitive::Int32(2))}})),
  };
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_THROW(Documents::ReadStats(refused[i]), std::runtime_error) << i;
}

TEST(NrbfDocumentsTest, LoneStringRoundTripsAnyText) {
  // The 300 characters need a length prefix of two bytes, and the accented letter takes two bytes
  // of UTF-8.
  for (const std::string& text : std::vector<std::string>{
           "", "0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d", "P\xc3\xa1gina", std::string(300, 'z')})
    EXPECT_EQ(Documents::ReadString(Documents::WriteString(text)), text);
  EXPECT_THROW(Documents::ReadString(Documents::WriteStats({{"a", 1}})), std::runtime_error);
}

} // namespace

#include "platform/json/JsonWriter.h"
#include "platform/json/JsonValue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace platform {
namespace {

struct FloatCase {
  float value;
  const char* text;
};

class JsonWriterFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(JsonWriterFloatTest, WritesGeneralFormText) {
  EXPECT_EQ(JsonWriter::FloatText(GetParam().value), GetParam().text);
}

// 0.1f + 0.2f rounds to the very float 0.3f (both are 10066330 * 2^-25), so it needs 7 digits.
const float kPointOnePlusPointTwo = [] {
  volatile float a = 0.1f;
  volatile float b = 0.2f;
  return a + b;
}();

INSTANTIATE_TEST_SUITE_P(
    Values, JsonWriterFloatTest,
    ::testing::Values(
        // Whole values get ".0"; fractions keep their shortest 7-digit text.
        FloatCase{0.5f, "0.5"}, FloatCase{1.0f, "1.0"}, FloatCase{0.0f, "0.0"},
        FloatCase{312.5f, "312.5"}, FloatCase{200.0f, "200.0"}, FloatCase{0.1f, "0.1"},
        FloatCase{kPointOnePlusPointTwo, "0.3"},
        // Exponent form below 1E-04 and from 1E+07 on while 7 digits are in use.
        FloatCase{1e-5f, "1E-05"}, FloatCase{0.0001f, "0.0001"}, FloatCase{1.234e-5f, "1.234E-05"},
        FloatCase{1e7f, "1E+07"}, FloatCase{1.5e10f, "1.5E+10"}, FloatCase{1234567.0f, "1234567.0"},
        FloatCase{99999992.0f, "9.999999E+07"},
        // 7 digits do not read back: 9 digits, and the exponent threshold moves to 9.
        FloatCase{12345678.0f, "12345678.0"}, FloatCase{16777216.0f, "16777216.0"},
        FloatCase{123456792.0f, "123456792.0"}, FloatCase{1.00000012f, "1.00000012"},
        FloatCase{3.14159265f, "3.14159274"}, FloatCase{100.0f / 3.0f, "33.3333321"},
        FloatCase{std::numeric_limits<float>::max(), "3.40282347E+38"},
        FloatCase{std::numeric_limits<float>::min(), "1.17549435E-38"},
        FloatCase{std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
        // 1000000.125 is exact: the tie at the tenth digit rounds away from zero.
        FloatCase{1000000.125f, "1000000.13"},
        // Negative values mirror the positive ones; negative zero is plain zero.
        FloatCase{-1.5f, "-1.5"}, FloatCase{-200.0f, "-200.0"}, FloatCase{-1e-5f, "-1E-05"},
        FloatCase{-16777216.0f, "-16777216.0"}, FloatCase{-1000000.125f, "-1000000.13"},
        FloatCase{-0.0f, "0.0"},
        // No JSON number can hold these: written as strings so the text stays valid JSON.
        FloatCase{std::numeric_limits<float>::quiet_NaN(), "\"NaN\""},
        FloatCase{std::numeric_limits<float>::infinity(), "\"Infinity\""},
        FloatCase{-std::numeric_limits<float>::infinity(), "\"-Infinity\""}));

// Every finite float must come back from its text, with at most 9 significant digits.
TEST(JsonWriterTest, FloatTextReadsBackAsTheSameFloat) {
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 40009) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(value)) {
      continue;
    }
    const std::string text = JsonWriter::FloatText(value);
    const float parsed = std::strtof(text.c_str(), nullptr);
    ASSERT_EQ(parsed, value) << text;
    int digits = 0;
    bool leading = true;
    for (char c : text) {
      if (c == 'E') {
        break;
      }
      if (c >= '1' && c <= '9') {
        leading = false;
      }
      if (!leading && c >= '0' && c <= '9') {
        ++digits;
      }
    }
    // ".0" adds one zero to whole values.
    const bool appendedZero = text.size() > 2 && text.ends_with(".0");
    ASSERT_LE(digits - (appendedZero ? 1 : 0), 9) << text;
  }
}

struct StringCase {
  std::string input;
  const char* json;
};

class JsonWriterStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonWriterStringTest, EscapesOnlyWhatMustBe) {
  std::string out;
  JsonWriter::AppendString(out, GetParam().input);
  EXPECT_EQ(out, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, JsonWriterStringTest,
    ::testing::Values(
        StringCase{"", "\"\""}, StringCase{"plain text", "\"plain text\""},
        StringCase{"say \"hi\"", "\"say \\\"hi\\\"\""}, StringCase{"a\\b", "\"a\\\\b\""},
        StringCase{"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        StringCase{std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        StringCase{std::string("a\0b", 3), "\"a\\u0000b\""},
        // DEL and the other C1 controls are not escaped; U+0085 is.
        StringCase{"\x7f", "\"\x7f\""}, StringCase{"x\xc2\x85y", "\"x\\u0085y\""},
        StringCase{"\xc2\x84\xc2\xa0", "\"\xc2\x84\xc2\xa0\""},
        StringCase{"\xe2\x80\xa8|\xe2\x80\xa9", "\"\\u2028|\\u2029\""},
        // Neighbours of the line and paragraph separators pass unchanged.
        StringCase{"\xe2\x80\xa7\xe2\x80\xaa", "\"\xe2\x80\xa7\xe2\x80\xaa\""},
        StringCase{"caf\xc3\xa9 \xf0\x9f\x8d\x89", "\"caf\xc3\xa9 \xf0\x9f\x8d\x89\""},
        // A cut sequence at the very end is copied as it is.
        StringCase{"end\xe2\x80", "\"end\xe2\x80\""}, StringCase{"end\xc2", "\"end\xc2\""}));

TEST(JsonWriterTest, WritesTheApplicationStartValue) {
  JsonValue value = JsonValue::Object();
  value.Add("max_level_app", 1)
      .Add("played_games", 3)
      .Add("total_app_time", 312.5f)
      .Add("total_played_time", 200.0f);
  EXPECT_EQ(value.ToJson(), "{\"max_level_app\":1,\"played_games\":3,\"total_app_time\":312.5,"
                            "\"total_played_time\":200.0}");
}

TEST(JsonWriterTest, WritesEveryKindCompactlyInInsertionOrder) {
  JsonValue map = JsonValue::Object();
  map.Add("z", "last letter first").Add("a", JsonValue::Array().Push(1).Push(0.25f).Push(nullptr));
  JsonValue value = JsonValue::Object();
  value.Add("levelId", -5)
      .Add("min", std::numeric_limits<std::int32_t>::min())
      .Add("win", false)
      .Add("ok", true)
      .Add("action", static_cast<const char*>(nullptr))
      .Add("reason", "a \"quoted\" reason")
      .Add("level_time", 0.0f)
      .Add("empty", JsonValue::Object())
      .Add("value", map);
  EXPECT_EQ(value.ToJson(),
            "{\"levelId\":-5,\"min\":-2147483648,\"win\":false,\"ok\":true,\"action\":null,"
            "\"reason\":\"a \\\"quoted\\\" reason\",\"level_time\":0.0,\"empty\":{},"
            "\"value\":{\"z\":\"last letter first\",\"a\":[1,0.25,null]}}");
}

TEST(JsonWriterTest, EscapesKeysLikeStrings) {
  JsonValue value = JsonValue::Object();
  value.Add("line\nbreak", "x");
  EXPECT_EQ(value.ToJson(), "{\"line\\nbreak\":\"x\"}");
}

TEST(JsonWriterTest, AppendsToExistingText) {
  std::string out = "prefix:";
  JsonWriter::Append(out, JsonValue(1.0f));
  JsonWriter::AppendInteger(out, 42);
  EXPECT_EQ(out, "prefix:1.042");
}

} // namespace
} // namespace platform

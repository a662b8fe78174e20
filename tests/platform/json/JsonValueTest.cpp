/*
 * Checks the JSON value type: objects keep their insertion order and refuse repeated keys, numbers
 * keep their type, and access as the wrong kind throws. Values are built in memory with Add and
 * then read back through the accessors or as text from ToJson.
 */
#include "platform/json/JsonValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

TEST(JsonValueTest, KeepsMembersInInsertionOrder) {
  JsonValue value = JsonValue::Object();
  value.Add("b", 1).Add("a", 2.5f).Add("c", "text");
  ASSERT_EQ(value.size(), 3u);
  EXPECT_EQ(value.AsObject()[0].first, "b");
  EXPECT_EQ(value.AsObject()[1].first, "a");
  EXPECT_EQ(value.AsObject()[2].first, "c");
  ASSERT_NE(value.Find("a"), nullptr);
  EXPECT_EQ(value.Find("a")->AsFloat(), 2.5f);
  EXPECT_EQ(value.Find("missing"), nullptr);
}

TEST(JsonValueTest, RefusesARepeatedKeyAndKeepsTheFirst) {
  JsonValue value = JsonValue::Object();
  value.Add("fps", 60);
  EXPECT_THROW(value.Add("fps", 30), std::invalid_argument);
  // The refused Add leaves the object as it was, with one member and its first value.
  EXPECT_EQ(value.size(), 1u);
  EXPECT_EQ(value.Find("fps")->AsInteger(), 60);
}

TEST(JsonValueTest, KeepsNumberTypesApart) {
  EXPECT_EQ(JsonValue(1).type(), JsonValue::Type::Integer);
  EXPECT_EQ(JsonValue(1.0f).type(), JsonValue::Type::Float);
  EXPECT_EQ(JsonValue(true).type(), JsonValue::Type::Boolean);
  EXPECT_EQ(JsonValue(1).ToJson(), "1");
  // The fraction is written even for a whole float, so the text still differs from that of the
  // integer 1.
  EXPECT_EQ(JsonValue(1.0f).ToJson(), "1.0");
}

TEST(JsonValueTest, NullStringsBecomeNull) {
  // The cast picks the constructor for C strings; a bare nullptr is tested separately below.
  EXPECT_TRUE(JsonValue(static_cast<const char*>(nullptr)).IsNull());
  EXPECT_TRUE(JsonValue(std::optional<std::string>{}).IsNull());
  EXPECT_EQ(JsonValue(std::optional<std::string>{"x"}).AsString(), "x");
  EXPECT_EQ(JsonValue(nullptr).ToJson(), "null");
  EXPECT_EQ(JsonValue(std::string()).ToJson(), "\"\"");
}

TEST(JsonValueTest, WrongKindIsAnInvalidArgument) {
  JsonValue number(3);
  EXPECT_THROW(number.Add("k", 1), std::invalid_argument);
  EXPECT_THROW(number.Push(1), std::invalid_argument);
  EXPECT_THROW(number.AsString(), std::invalid_argument);
  // An integer is not converted to a float on reading.
  EXPECT_THROW(number.AsFloat(), std::invalid_argument);
  EXPECT_THROW(JsonValue::Array().Add("k", 1), std::invalid_argument);
  // Find and size do not throw on the wrong kind; they answer as for something empty.
  EXPECT_EQ(number.Find("k"), nullptr);
  EXPECT_EQ(number.size(), 0u);
}

TEST(JsonValueTest, CopiesAreIndependent) {
  JsonValue original = JsonValue::Object();
  original.Add("a", 1);
  JsonValue copy = original;
  // Changing the copy must leave the original at one member, so the two share no storage that Add
  // would alter.
  copy.Add("b", 2);
  EXPECT_EQ(original.ToJson(), "{\"a\":1}");
  EXPECT_EQ(copy.ToJson(), "{\"a\":1,\"b\":2}");
  EXPECT_NE(original, copy);
}

} // namespace
} // namespace platform

#include "platform/json/JsonDepth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonDepthTest, CountsOpenedLevelsOutsideStringsOnly) {
  struct Case {
    std::string text;
    size_t limit;
    bool deeper;
  };
  const Case cases[] = {
      {"", 0, false},
      {"{}", 0, true},
      {"{}", 1, false},
      {R"({"a": [1, {"b": []}]})", 4, false},
      {R"({"a": [1, {"b": []}]})", 3, true},
      {"[[]][[]][[]]", 2, false},           // levels that close do not add up
      {R"(["[[[[", "{{{{"])", 1, false},    // brackets in strings are text
      {R"(["\"[[[["])", 1, false},          // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, true},         // an escaped backslash does
      {std::string(100000, '['), 16, true}, // stops at the limit, never parses
      {"]]]]{}", 1, false},                 // stray closers never go below nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " limit " + std::to_string(c.limit));
    EXPECT_EQ(platform::JsonNestsDeeperThan(c.text, c.limit), c.deeper);
  }
}

} // namespace

#include <gtest/gtest.h>

#include "platform/net/RetryAfter.h"

using platform::RetryAfter;
using namespace std::chrono;

namespace {

TEST(RetryAfterTest, SecondsOrAnHttpDate) {
  // Thu, 01 Jan 2015 00:00:00 GMT
  const system_clock::time_point now = system_clock::from_time_t(1420070400);
  struct Case {
    const char* value;
    std::optional<double> seconds;
  };
  const Case cases[] = {
      {"120", 120.0},
      {" 5 ", 5.0},
      {"0", 0.0},
      {"Thu, 01 Jan 2015 00:00:30 GMT", 30.0},
      {"Wed, 31 Dec 2014 23:59:00 GMT", 0.0}, // in the past: go now
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RetryAfter::Seconds(c.value, now), c.seconds);
  }
}

} // namespace

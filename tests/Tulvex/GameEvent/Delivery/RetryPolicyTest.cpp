/*
 * Checks how a finished post is judged and how long to wait before the next one. Classify and
 * Reason work from the status alone, while OnFailure and OnSettled share a failure count that sets
 * the back-off. The seed fixes the jitter and the current time is passed in, so no test has to
 * wait.
 */
#include "Tulvex/GameEvent/Delivery/RetryPolicy.h"

#include <gtest/gtest.h>

#include <chrono>

using tulvex::RetryPolicy;
using Outcome = RetryPolicy::Outcome;

namespace {

TEST(RetryPolicyTest, OnlyA2xxDeliversAndOnly400And422DropTheBatch) {
  struct Case {
    long status;
    bool transferFailed;
    Outcome outcome;
  };
  // A transfer error outranks a good status: 200 with the body cut short is retried. Redirects,
  // 401 and 404 keep the batch too.
  const Case cases[] = {
      {200, false, Outcome::Delivered}, {201, false, Outcome::Delivered},
      {204, false, Outcome::Delivered}, {200, true, Outcome::Retry}, // body cut short
      {0, true, Outcome::Retry},        {301, false, Outcome::Retry},
      {302, false, Outcome::Retry},     {307, false, Outcome::Retry},
      {308, false, Outcome::Retry},     {304, false, Outcome::Retry},
      {400, false, Outcome::Refused},   {422, false, Outcome::Refused},
      {413, false, Outcome::TooLarge},  {401, false, Outcome::Retry},
      {403, false, Outcome::Retry},     {404, false, Outcome::Retry},
      {408, false, Outcome::Retry},     {409, false, Outcome::Retry},
      {429, false, Outcome::Retry},     {500, false, Outcome::Retry},
      {503, false, Outcome::Retry},     {199, false, Outcome::Retry},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RetryPolicy::Classify(c.status, c.transferFailed), c.outcome)
        << c.status << (c.transferFailed ? " with a transfer error" : "");
  EXPECT_EQ(RetryPolicy::Reason(302, ""), "HTTP 302: a redirect, which is not followed");
  EXPECT_EQ(RetryPolicy::Reason(0, ""), "no answer");
  // A status text from the server is passed through unchanged; the made-up reasons above stand in
  // for an empty one.
  EXPECT_EQ(RetryPolicy::Reason(503, "HTTP/1.1 503 Service Unavailable"),
            "HTTP/1.1 503 Service Unavailable");
}

TEST(RetryPolicyTest, TheBackOffDoublesWithJitterUpToItsCapAndStartsAgainOnceSettled) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
  for (uint32_t seed : {1u, 2u, 3u}) {
    RetryPolicy policy(seed);
    double ceiling = RetryPolicy::FirstRetryDelay;
    // With a first delay of d the ceilings run d, 2d, 4d and so on up to the cap, and jitter may
    // take off at most half.
    for (int i = 0; i < 12; ++i) {
      const double delay = policy.OnFailure("", now);
      EXPECT_GE(delay, ceiling / 2) << i;
      EXPECT_LE(delay, ceiling) << i;
      ceiling = std::min(ceiling * 2, RetryPolicy::LongestRetryDelay);
    }
    EXPECT_EQ(policy.failedPosts(), 12);
    policy.OnSettled();
    EXPECT_EQ(policy.failedPosts(), 0);
    EXPECT_LE(policy.OnFailure("", now), RetryPolicy::FirstRetryDelay);
  }
}

TEST(RetryPolicyTest, RetryAfterIsHonouredUpToAnHour) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
  RetryPolicy policy(1);
  EXPECT_DOUBLE_EQ(policy.OnFailure("60", now), 60);
  EXPECT_DOUBLE_EQ(policy.OnFailure("999999", now), RetryPolicy::LongestRetryAfter);
  // Shorter than the back-off: the back-off wins.
  RetryPolicy other(1);
  // Eight failures raise the back-off well above the one second asked for next.
  for (int i = 0; i < 8; ++i) other.OnFailure("", now);
  EXPECT_GT(other.OnFailure("1", now), 1);
  EXPECT_LE(other.OnFailure("not a number", now), RetryPolicy::LongestRetryDelay);
}

} // namespace

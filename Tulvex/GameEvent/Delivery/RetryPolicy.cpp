#include "Tulvex/GameEvent/Delivery/RetryPolicy.h"

#include <algorithm>
#include <cmath>

#include "platform/net/RetryAfter.h"

namespace tulvex {

RetryPolicy::RetryPolicy(uint32_t seed) : _jitter(seed) {}

RetryPolicy::Outcome RetryPolicy::Classify(long status, bool transferFailed) {
  // An error after a 2xx status line (a cut body, a time-out) leaves it unknown whether the
  // server kept the batch: it goes again under the same key.
  if (status >= 200 && status < 300) return transferFailed ? Outcome::Retry : Outcome::Delivered;
  if (status == 400 || status == 422) return Outcome::Refused;
  if (status == 413) return Outcome::TooLarge;
  return Outcome::Retry;
}

std::string RetryPolicy::Reason(long status, std::string_view error) {
  if (!error.empty()) return std::string(error);
  if (status >= 300 && status < 400)
    return "HTTP " + std::to_string(status) + ": a redirect, which is not followed";
  if (status > 0) return "HTTP " + std::to_string(status);
  return "no answer";
}

double RetryPolicy::OnFailure(std::string_view retryAfter,
                              std::chrono::system_clock::time_point now) {
  ++_failedPosts;
  const int doublings = std::min(_failedPosts - 1, 30);
  const double ceiling = std::min(LongestRetryDelay, FirstRetryDelay * std::ldexp(1.0, doublings));
  std::uniform_real_distribution<double> draw(ceiling / 2, ceiling);
  double delay = draw(_jitter);
  if (auto asked = platform::RetryAfter::Seconds(retryAfter, now))
    delay = std::max(delay, std::min(*asked, LongestRetryAfter));
  return delay;
}

} // namespace tulvex

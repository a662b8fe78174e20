#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace tulvex {

// What an answer to a batch post means, and how long to wait before the next try. Knows nothing
// of batches or of the network: tests drive it with statuses and clocks.
class RetryPolicy {
public:
  enum class Outcome {
    Delivered, // a 2xx answer: the server has the batch
    Refused,   // 400 or 422: the server says the batch itself is bad; sending it again is useless
    TooLarge,  // 413: the batch goes again in smaller parts
    Retry,     // anything else (no answer, 3xx, 401, 403, 404, 408, 409, 429, 5xx ...)
  };

  // Back-off after a failed post, in real seconds: doubling from the first delay up to the
  // longest, each drawn between half and all of it; a longer "Retry-After" wins, up to an hour.
  static constexpr double FirstRetryDelay = 2;
  static constexpr double LongestRetryDelay = 300;
  static constexpr double LongestRetryAfter = 3600;

  explicit RetryPolicy(uint32_t seed = std::random_device{}());

  // `status` is the HTTP status, 0 when no answer came; `transferFailed` says that the transfer
  // ended with an error (a time-out in the middle of a 200's body counts as no answer).
  static Outcome Classify(long status, bool transferFailed);
  // A short account of a failed answer for the log: the transfer's error text when it has one.
  static std::string Reason(long status, std::string_view error);

  // A post failed: counts it and returns the seconds to wait before the next one.
  double OnFailure(std::string_view retryAfter, std::chrono::system_clock::time_point now);
  // A batch was settled (delivered or dropped): the next failure starts from the first step.
  void OnSettled() { _failedPosts = 0; }
  // Failed posts since the last settled batch.
  int failedPosts() const { return _failedPosts; }

private:
  int _failedPosts = 0;
  std::minstd_rand _jitter; // not the game's seeded generator: the network must not shift it
};

} // namespace tulvex

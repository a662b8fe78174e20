#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace platform {

// The "Retry-After" header of an HTTP response: a number of seconds or an HTTP date.
class RetryAfter {
public:
  // Seconds to wait from `now`, never negative; none when the value is empty or unreadable.
  static std::optional<double> Seconds(std::string_view value,
                                       std::chrono::system_clock::time_point now);
};

} // namespace platform

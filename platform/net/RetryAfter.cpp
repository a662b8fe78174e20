/*
 * Turns a Retry-After value into a wait in seconds: the trimmed text is taken as a count when it
 * is all digits, otherwise as a date measured from now.
 */
#include "platform/net/RetryAfter.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/net/HttpDate.h"

namespace platform {

std::optional<double> RetryAfter::Seconds(std::string_view value,
                                          std::chrono::system_clock::time_point now) {
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
    value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    // Nine digits, at most 999999999, fit even a 32-bit long, so stol cannot overflow.
    if (value.size() > 9) return 1e9; // absurdly long; the caller caps it
    return static_cast<double>(std::stol(std::string(value)));
  }
  const std::optional<double> when = HttpDateSeconds(std::string(value));
  if (!when) return std::nullopt;
  const double seconds = *when - std::chrono::duration<double>(now.time_since_epoch()).count();
  // A date already past means no wait: 30 seconds ago gives -30, returned as 0.
  return std::max(0.0, seconds);
}

} // namespace platform

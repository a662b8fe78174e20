// RetryAfter in the browser: an HTTP date is read by the browser's date parser. Built instead of
// RetryAfter.cpp (libcurl's).
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/net/RetryAfter.h"

// Seconds since 1970 of a date text, or NaN when it is not one.
EM_JS(double, fruitmerge_parse_date, (const char* text), {
  var ms = Date.parse(UTF8ToString(text));
  return isNaN(ms) ? NaN : ms / 1000;
});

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
    if (value.size() > 9) return 1e9; // absurdly long; the caller caps it
    return static_cast<double>(std::stol(std::string(value)));
  }
  const double when = fruitmerge_parse_date(std::string(value).c_str());
  if (!(when == when)) return std::nullopt;
  const double seconds =
      when - std::chrono::duration<double>(now.time_since_epoch()).count();
  return std::max(0.0, seconds);
}

} // namespace platform

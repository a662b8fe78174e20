// HttpDateSeconds in the browser: the browser's date parser. Built instead of HttpDate.cpp
// (libcurl's).
#include <emscripten/emscripten.h>

#include "platform/net/HttpDate.h"

// Seconds since 1970 of a date text, or NaN when it is not one.
EM_JS(double, fruitmerge_parse_date, (const char* text), {
  var ms = Date.parse(UTF8ToString(text));
  return isNaN(ms) ? NaN : ms / 1000;
});

namespace platform {

std::optional<double> HttpDateSeconds(const std::string& text) {
  const double when = fruitmerge_parse_date(text.c_str());
  if (!(when == when)) return std::nullopt;
  return when;
}

} // namespace platform

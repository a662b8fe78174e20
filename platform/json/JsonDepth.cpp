/*
 * Tracks nesting by counting brackets and braces outside strings.
 */
#include "platform/json/JsonDepth.h"

namespace platform {

bool JsonNestsDeeperThan(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i; // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, the third opener in a row returns true at once.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closers are skipped, since the unsigned count would wrap below 0.
      --depth;
    }
  }
  return false;
}

} // namespace platform

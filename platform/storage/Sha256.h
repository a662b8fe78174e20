#pragma once

#include <string>
#include <string_view>

namespace platform {

// SHA-256 of a text, as 64 lower-case hexadecimal digits.
class Sha256 {
public:
  static std::string Hex(std::string_view data);
};

} // namespace platform

#pragma once

#include <string>
#include <string_view>

namespace platform {

// SHA-256 in plain C++, for builds without libcrypto (the browser). Same result as Sha256::Hex.
class Sha256Portable {
public:
  static std::string Hex(std::string_view data);
};

} // namespace platform

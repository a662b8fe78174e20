#pragma once

#include <optional>
#include <string>

namespace tulvex {

// The attribution service's settings, kept inside the reporting settings asset.
struct AppsFlyerVariables {
  std::optional<std::string> AppsFlyerDevKey; // 22 letters and digits; none when not set
  std::string AppleAppId;                     // read by nothing in this build
};

} // namespace tulvex

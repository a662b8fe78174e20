#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/storage/StatsMap.h"

namespace platform::nrbf {

// Whole files of one graph, for the shapes the app stores.
class Documents {
public:
  // A lone string as the root.
  static std::vector<uint8_t> WriteString(const std::string& text);
  // Throws std::runtime_error unless the bytes hold a graph whose root is a string.
  static std::string ReadString(std::span<const uint8_t> bytes);

  // A Dictionary<string, object> whose values are boxed Int32 or Single. Throws
  // std::invalid_argument on a repeated key.
  static std::vector<uint8_t> WriteStats(const StatsMap& stats);
  // Each value comes back with the type it was written with. Throws std::runtime_error unless
  // the root is such a dictionary with distinct string keys and Int32 or Single values.
  static StatsMap ReadStats(std::span<const uint8_t> bytes);
};

} // namespace platform::nrbf

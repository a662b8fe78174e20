#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// The statistics map as stored: text keys, in insertion order, to numbers that keep their type.
using StatsValue = std::variant<int32_t, float>;
using StatsMap = std::vector<std::pair<std::string, StatsValue>>;

} // namespace platform

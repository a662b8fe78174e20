#pragma once

#include <cstdint>

namespace tulvex {

// Which kind of build the kit is part of.
enum class BuildTarget : int32_t { Tulvex = 0, Prototype = 1 };

} // namespace tulvex

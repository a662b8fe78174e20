#pragma once

#include <cstdint>

namespace tulvex {

// What the application runs as.
enum class RuntimeType : int32_t { Android = 0, Ios = 1, Editor = 2, NotSupported = 3 };

} // namespace tulvex

#pragma once

#include <cstdint>

namespace tulvex {

// The platform the application was built for.
enum class DeviceTarget : int32_t { Android = 0, Ios = 1, NotSupported = 2 };

} // namespace tulvex

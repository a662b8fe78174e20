#pragma once

namespace tulvex {

// At Debug the statistics manager and the time tracker write their log lines; at Release none.
enum class LogLevel { Debug = 0, Release = 1 };

} // namespace tulvex

#pragma once

#include <string>

namespace platform {

// Facts about the machine the app runs on.
class SystemInfo {
public:
  // The model name the machine reports: the DMI product name on Linux, else the processor
  // architecture, else "unknown". Read afresh on every call.
  static std::string deviceModel();
};

} // namespace platform

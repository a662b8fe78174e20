#pragma once

#include <string>
#include <string_view>

namespace platform {

// A fault that may come and go (a folder that cannot be written, a kit that could not start):
// said once in the log when it begins and once when it ends, however often it is met between,
// so that a fault met every frame costs one line and not a log that fills the disk.
class FaultNotice {
public:
  // Logs "<what>" as a warning unless the fault is already on; true when it was logged.
  bool Failed(std::string_view what);
  // Logs "<what>" as an information line if the fault was on; true when it was logged.
  bool Passed(std::string_view what);
  bool failing() const { return failing_; }

private:
  bool failing_ = false;
};

} // namespace platform

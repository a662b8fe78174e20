/*
 * Finds a name for the machine by trying sources in turn: the DMI product name, then uname's
 * machine field, then a fixed word. A source that cannot be read or is blank falls through to the
 * next.
 */
#include "platform/device/SystemInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::string Trimmed(const std::string& s) {
  const char* space = " \t\r\n\f\v";
  auto first = s.find_first_not_of(space);
  // Blank text ends here, which keeps npos out of substr.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

} // namespace

std::string SystemInfo::deviceModel() {
  std::ifstream dmi("/sys/devices/virtual/dmi/id/product_name");
  if (dmi) {
    std::stringstream text;
    text << dmi.rdbuf();
    std::string name = Trimmed(text.str());
    if (!name.empty()) return name;
  }
  struct utsname info;
  if (uname(&info) == 0) {
    std::string machine = Trimmed(info.machine);
    if (!machine.empty()) return machine;
  }
  return "unknown";
}

} // namespace platform

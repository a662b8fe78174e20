// Feeds arbitrary text to the reporting settings parser. It must either give settings or refuse
// with its own std::runtime_error, whose message names fields but never shows a value (the keys
// are secrets); any other exception, a crash, a hang or a leak is a finding.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Tulvex/GameEvent/Sender/GameEventSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    tulvex::GameEventSettings s = tulvex::GameEventSettings::FromJson(text);
    // The sender hands the time-out to every request, which takes it in milliseconds of a long.
    if (!(s.TimeoutSeconds >= 1 && s.TimeoutSeconds <= 300)) std::abort();
  } catch (const std::runtime_error& e) {
    if (!std::string_view(e.what()).starts_with("Event settings: ")) std::abort();
  }
  return 0;
}

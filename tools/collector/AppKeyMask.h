#pragma once

#include "tools/collector/EventBatch.h"

#include <string>
#include <string_view>

namespace collector {

// App keys are secrets of the maker's account: the collector keeps and shows at most their last
// four characters. A short key shows none, as four characters would be most of it.
class AppKeyMask {
public:
  // "****" followed by the last four characters of a key of 12 or more, else "****";
  // an empty key stays empty (the prototype runs without one).
  static std::string Tail(std::string_view key);
  // The value text with every "app_key" string of its JSON replaced by its Tail, however the
  // name was escaped; a value that is not JSON, or has no such key, comes back unchanged.
  static std::string MaskValue(const std::string& value);
  // Masks the event's value and rewrites its raw JSON to match, before the event is stored.
  static void MaskEvent(ReceivedEvent& event);
};

} // namespace collector

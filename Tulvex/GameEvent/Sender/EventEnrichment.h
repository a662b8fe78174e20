#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "Tulvex/GameEvent/Record/Event.h"
#include "platform/net/Reachability.h"

namespace tulvex {

// The five fields the sender puts on every event before its interceptors see it. Given what the
// platform said, so that a test can check each field without a device or an engine.
class EventEnrichment {
public:
  EventEnrichment() = delete;

  // What "vendor_id" holds on this platform, which has no vendor id.
  static constexpr const char* VendorId = "android-vendor-id";

  // "installation_id"; "local_ts_millis", the milliseconds of `now` since 1970 (counted from
  // 100 ns ticks, as the events have always been stamped); "online", from `reachability`;
  // "vendor_id"; "apps_flyer_id", empty when the attribution SDK has none.
  static void Put(Event::Builder& builder, const std::string& installationId,
                  platform::NetworkReachability reachability,
                  std::chrono::system_clock::time_point now,
                  const std::optional<std::string>& appsFlyerId);
};

} // namespace tulvex

/*
 * Stamps the sender's standard fields on an event builder; a name the builder already holds makes
 * the chain throw, keeping the fields put before it.
 */
#include "Tulvex/GameEvent/Sender/EventEnrichment.h"

#include <cstdint>
#include <ratio>

namespace tulvex {

void EventEnrichment::Put(Event::Builder& builder, const std::string& installationId,
                          platform::NetworkReachability reachability,
                          std::chrono::system_clock::time_point now,
                          const std::optional<std::string>& appsFlyerId) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  const std::chrono::system_clock::time_point epoch{};
  const int64_t ticks = std::chrono::duration_cast<Ticks>(now - epoch).count();
  // 10,000 ticks make a millisecond: 12,345,678 ticks give 1234.5678, which the cast cuts to 1234.
  const auto millis = static_cast<int64_t>(static_cast<double>(ticks) * 0.0001);
  // A missing AppsFlyer id goes in as empty text, since Put throws on null.
  builder.Put("installation_id", installationId)
      .Put("local_ts_millis", millis)
      .Put("online", reachability != platform::NetworkReachability::NotReachable)
      .Put("vendor_id", VendorId)
      .Put("apps_flyer_id", appsFlyerId ? *appsFlyerId : std::string());
}

} // namespace tulvex

/*
 * Checks the fields that are added to an event before it is sent, by building one event and
 * comparing its JSON text. Reachability, time and attribution id are passed in as arguments, so
 * the results depend on neither the network nor the clock.
 */
#include "Tulvex/GameEvent/Sender/EventEnrichment.h"

#include <gtest/gtest.h>
#include <string>

using platform::NetworkReachability;
using tulvex::Event;
using tulvex::EventEnrichment;

namespace {

std::string Enriched(NetworkReachability reachability, std::chrono::system_clock::time_point now,
                     const std::optional<std::string>& appsFlyerId) {
  Event::Builder builder("e", "v");
  EventEnrichment::Put(builder, "install-1", reachability, now, appsFlyerId);
  std::string json;
  Event::ToJson(builder.Build(), json);
  return json;
}

// The sum is in nanoseconds and the system clock may tick more coarsely, so it takes an explicit
// cast to become a time point.
TEST(EventEnrichmentTest, TheFiveFieldsAreAsTheEndpointHasAlwaysHadThemWithTheMillisecondCut) {
  using namespace std::chrono;
  // 123.4567 ms past a whole second: the millisecond is cut, not rounded.
  const system_clock::time_point now{duration_cast<system_clock::duration>(
      milliseconds(1718000000123) + microseconds(456) + nanoseconds(700))};
  EXPECT_EQ(Enriched(NetworkReachability::ReachableViaLocalAreaNetwork, now, "af-1"),
            R"({"event_type":"e","value":"v","installation_id":"install-1",)"
            R"("vendor_id":"android-vendor-id","apps_flyer_id":"af-1","online":true,)"
            R"("local_ts_millis":1718000000123})");
}

TEST(EventEnrichmentTest, OnlineFollowsTheReachabilityAndAMissingAttributionIdIsEmpty) {
  // The clock's epoch makes the timestamp exactly 0.
  const std::chrono::system_clock::time_point epoch{};
  const struct {
    NetworkReachability reachability;
    const char* online;
  } cases[] = {{NetworkReachability::NotReachable, "\"online\":false"},
               {NetworkReachability::ReachableViaCarrierDataNetwork, "\"online\":true"},
               {NetworkReachability::ReachableViaLocalAreaNetwork, "\"online\":true"}};
  for (const auto& c : cases) {
    const std::string json = Enriched(c.reachability, epoch, std::nullopt);
    EXPECT_NE(json.find(c.online), std::string::npos) << json;
    // The closing brace in the pattern also pins the timestamp as the last field, and keeps a
    // longer number from matching.
    EXPECT_NE(json.find("\"local_ts_millis\":0}"), std::string::npos) << json;
    // An absent id must still appear as an empty string; leaving the field out would fail here.
    EXPECT_NE(json.find("\"apps_flyer_id\":\"\","), std::string::npos) << json;
  }
}

} // namespace

// The event road (build, enrich, queue) per event, and the batch JSON of 500 events against
// nlohmann::json writing the same data, like for like and interleaved in one run: serialising
// data already built (ToJson of the events against dump of the json value), and building it from
// the same fields then serialising (events built and ToJson against a json value built and
// dumped).
#include <benchmark/benchmark.h>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"

namespace {

struct Fields {
  std::string type, value, installationId, vendorId, appsFlyerId;
  int64_t millis;
  bool online;
};

std::vector<Fields> Data(int count) {
  std::vector<Fields> data;
  for (int i = 0; i < count; ++i)
    data.push_back({i % 2 ? "level_score_change" : "start_level",
                    "{\"levelId\":" + std::to_string(i % 7) +
                        ",\"score\":" + std::to_string(i * 13) +
                        ",\"played_games\":" + std::to_string(i) + ",\"total_app_time\":12.5}",
                    "0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d", "android-vendor-id",
                    "1718000000000-1234567890123456789", int64_t{1718000000000} + i, i % 3 != 0});
  return data;
}

tulvex::Event Enrich(const Fields& f) {
  return tulvex::Event::Builder(f.type, f.value)
      .Put("installation_id", f.installationId)
      .Put("local_ts_millis", f.millis)
      .Put("online", f.online)
      .Put("vendor_id", f.vendorId)
      .Put("apps_flyer_id", f.appsFlyerId)
      .Build();
}

// Per event: the builder with type and value, the five fields the sender adds, Build, and the
// event joining the pending list (emptied every 500 as a batch would).
void BM_EventRoad(benchmark::State& state) {
  auto data = Data(500);
  std::vector<tulvex::Event> pending;
  pending.reserve(500);
  size_t i = 0;
  for (auto _ : state) {
    pending.push_back(Enrich(data[i]));
    if (++i == data.size()) {
      i = 0;
      pending.clear();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventRoad);

template <class Json> Json NlohmannBatch(const std::vector<Fields>& data) {
  Json batch;
  Json& list = batch["events"] = Json::array();
  for (auto& f : data) {
    Json e;
    e["event_type"] = f.type;
    e["value"] = f.value;
    e["installation_id"] = f.installationId;
    e["vendor_id"] = f.vendorId;
    e["apps_flyer_id"] = f.appsFlyerId;
    e["online"] = f.online;
    e["local_ts_millis"] = f.millis;
    list.push_back(std::move(e));
  }
  return batch;
}

std::vector<tulvex::Event> OurBatch(const std::vector<Fields>& data) {
  std::vector<tulvex::Event> events;
  events.reserve(data.size());
  for (auto& f : data) events.push_back(Enrich(f));
  return events;
}

double Microseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since)
      .count();
}

// Each iteration times both sides once, taking turns at going first; the counters are the mean
// microseconds of one batch on each side and how many times longer nlohmann's took.
template <class OursF, class TheirsF>
void Interleaved(benchmark::State& state, OursF ours, TheirsF theirs) {
  double oursUs = 0, theirsUs = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      auto start = std::chrono::steady_clock::now();
      if ((side == 0) == oursFirst) {
        std::string json = ours();
        benchmark::DoNotOptimize(json.data());
        oursUs += Microseconds(start);
      } else {
        std::string json = theirs();
        benchmark::DoNotOptimize(json.data());
        theirsUs += Microseconds(start);
      }
    }
    oursFirst = !oursFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = oursUs / n;
  state.counters["nlohmann_us"] = theirsUs / n;
  state.counters["speedup"] = oursUs > 0 ? theirsUs / oursUs : 0;
}

// Both sides must write the same batch, or the comparison says nothing.
template <class Json>
bool SameBatch(benchmark::State& state, const std::string& ours, const std::string& theirs) {
  if (Json::parse(ours) == Json::parse(theirs)) return true;
  state.SkipWithError("ToJson and nlohmann::json write different batches");
  return false;
}

// Serialise only: our events and nlohmann's json value are built before timing.
template <class Json> void BM_JsonSerialiseOnly(benchmark::State& state) {
  const auto data = Data(500);
  const auto events = OurBatch(data);
  const Json batch = NlohmannBatch<Json>(data);
  if (!SameBatch<Json>(state, tulvex::Event::ToJson(events), batch.dump())) return;
  Interleaved(
      state, [&] { return tulvex::Event::ToJson(events); }, [&] { return batch.dump(); });
  state.SetLabel("ToJson of built events against dump of a built json");
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_JsonSerialiseOnly<nlohmann::json>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonSerialiseOnly<nlohmann::ordered_json>)->Unit(benchmark::kMicrosecond);

// Build and serialise: both start from the same plain fields.
template <class Json> void BM_JsonBuildAndSerialise(benchmark::State& state) {
  const auto data = Data(500);
  if (!SameBatch<Json>(state, tulvex::Event::ToJson(OurBatch(data)),
                       NlohmannBatch<Json>(data).dump()))
    return;
  Interleaved(
      state, [&] { return tulvex::Event::ToJson(OurBatch(data)); },
      [&] { return NlohmannBatch<Json>(data).dump(); });
  state.SetLabel("events built and ToJson against a json built and dumped");
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_JsonBuildAndSerialise<nlohmann::json>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonBuildAndSerialise<nlohmann::ordered_json>)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// The event road (build, enrich, queue) per event, and the batch JSON of 500 events against
// nlohmann::json building and dumping the same data.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Event.h"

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

void BM_BatchJson(benchmark::State& state) {
  std::vector<tulvex::Event> events;
  for (auto& f : Data(500)) events.push_back(Enrich(f));
  for (auto _ : state) {
    std::string json = tulvex::Event::ToJson(events);
    benchmark::DoNotOptimize(json.data());
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_BatchJson)->Unit(benchmark::kMicrosecond);

template <class Json> void BM_NlohmannBatch(benchmark::State& state) {
  auto data = Data(500);
  for (auto _ : state) {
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
    std::string json = batch.dump();
    benchmark::DoNotOptimize(json.data());
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_NlohmannBatch<nlohmann::json>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannBatch<nlohmann::ordered_json>)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

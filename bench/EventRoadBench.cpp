// The sender's event road per event (build, enrich, interceptors, queue with the debounce job
// restarted), and an offline event persisted with 500 already stored (the whole file rewritten).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"

using namespace platform;
using tulvex::GameEventSender;

namespace {

const char* const kValue =
    "{\"levelId\":1,\"level_score\":120,\"level_obstacle\":0,\"level_bonus\":0,"
    "\"total_soft_currency\":0,\"fps\":60,\"total_app_time\":312.5,\"level_time\":42.0}";

// A data folder and a settings asset of its own, in `base` (the disk unless told otherwise).
struct Sandbox {
  explicit Sandbox(const std::filesystem::path& base) {
    std::string tmpl = (base / "fruitmerge-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    std::filesystem::create_directories(dir / "Resources");
    std::ofstream(dir / "Resources" / "TulvexEventSettingsPrototype.json")
        << R"({"AppsFlyerConfig":{"AppsFlyerDevKey":"bench"},)"
        << R"("EndPointUrlForProduction":"http://127.0.0.1:9/ev","AndroidXAppKey":"k"})";
    DataFolder::SetPath(dir / "data");
    Resources::SetRoot(dir);
    Log::SetEchoToStderr(false);
    AdvertisingId::SetNeverAnswer(true);
  }
  ~Sandbox() {
    DataFolder::SetPath({});
    Resources::SetRoot({});
    Reachability::SetOverride(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

void BM_SenderEventRoad(benchmark::State& state) {
  Sandbox box(std::filesystem::temp_directory_path());
  Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  Engine engine;
  engine.AddModule<NetModule>();
  auto make = [&] { return &engine.CreateObject("sender").AddComponent<GameEventSender>(); };
  GameEventSender* sender = make();
  int queued = 0;
  for (auto _ : state) {
    sender->SendEvent("level_score_change", kValue);
    // A game sends a few events a frame; the frames, off the clock, let the engine tidy up.
    if (++queued % 64 == 0) {
      state.PauseTiming();
      engine.Frame(1.0f / 60);
      state.ResumeTiming();
    }
    // The pending list would grow without end (the batch never comes within 64 frames): start
    // over now and then, off the clock too.
    if (queued == 4096) {
      state.PauseTiming();
      Reachability::SetOverride(NetworkReachability::NotReachable);
      engine.DestroyImmediate(sender->gameObject());
      std::filesystem::remove(tulvex::GameEventStorage::EventStorageFilePath());
      Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
      sender = make();
      queued = 0;
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SenderEventRoad);

// range(0): 1 for the data folder on tmpfs (the cost of our code), 0 for the temporary folder
// (with the two flushes to the disk that make the write survive a power cut).
void BM_OfflinePersist500Stored(benchmark::State& state) {
  const bool memory = state.range(0) == 1;
  Sandbox box(memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
  Reachability::SetOverride(NetworkReachability::NotReachable);
  Engine engine;
  engine.AddModule<NetModule>();
  GameEventSender& sender = engine.CreateObject("sender").AddComponent<GameEventSender>();
  for (int i = 0; i < 500; ++i) sender.SendEvent("level_score_change", kValue);
  for (auto _ : state) sender.SendEvent("level_score_change", kValue);
  state.SetLabel(memory ? "tmpfs" : "disk");
}
BENCHMARK(BM_OfflinePersist500Stored)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

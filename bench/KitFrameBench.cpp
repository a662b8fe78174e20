// What the statistics side of the kit costs the game: per frame, the time tracker, the
// frame-rate monitor and the application graph together (their frame ticks alone, and a whole
// engine frame with and without them); and one typed event from the call to the queued event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"
#include "Tulvex/Tulvex.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/FB.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "scenes/SceneCatalogue.h"

using namespace platform;
using namespace tulvex;

namespace {

// A data folder and a settings asset of its own; the endpoint is a closed port on this machine.
struct Sandbox {
  Sandbox() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "fruitmerge-bench-XXXXXX").string();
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
    FB::Reset();
  }
  ~Sandbox() {
    DataFolder::SetPath({});
    Resources::SetRoot({});
    Reachability::SetOverride(std::nullopt);
    FB::Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

// The kit as a game holds it: started through the front door on the running engine, in the
// sandbox's data folder, with the statistics switched on as the game's manager does. Without the
// statistics, the sender alone, the layer beneath, is what the frame carries.
struct Kit {
  explicit Kit(Engine& engine, bool withStatistics = true) {
    if (!withStatistics) {
      sender = &engine.CreateObject("GameEventSender").AddComponent<GameEventSender>();
      return;
    }
    tulvex::Options options;
    options.appId = scenes::kGameAppId;
    options.appVersion = FRUITMERGE_VERSION;
    options.dataFolder = DataFolder::persistentDataPath();
    options.loop = tulvex::Loop::CurrentEngine;
    options.criticalFps = 30;
    handle = tulvex::Start(options);
    graph = handle.graph();
    sender = graph->GetGameEventSender();
    time = graph->_protoTimeManager.get();
    fps = graph->_fpsManager.get();
    engine.Frame(1.0f / 60);
  }
  tulvex::Kit handle;
  GameEventSender* sender = nullptr;
  ProtoTimeManagerBehavior* time = nullptr;
  FpsManagerBehavior* fps = nullptr;
  ApplicationGraph* graph = nullptr;
};

void BM_KitFrameTicks(benchmark::State& state) {
  Sandbox box;
  Reachability::SetOverride(NetworkReachability::NotReachable);
  Engine engine;
  Kit kit(engine);
  kit.time->StartTrackingLevelTime(); // a level is being played: every sum grows
  engine.Frame(1.0f / 60);
  for (auto _ : state) {
    kit.time->Update();
    kit.fps->Update();
    kit.graph->Update();
  }
  benchmark::DoNotOptimize(kit.time->GetTotalAppTime());
}
BENCHMARK(BM_KitFrameTicks);

// A whole engine frame, timed frame by frame on the wall clock: with the sender alone, and with
// the statistics side too, whose manager hands its map to the store every 5 s and the store writes
// the statistics file 1 s later (a whole-file write flushed to the disk, on the main thread). The
// mean frame holds those writes, spread over the frames between them; the median frame is a frame
// without one, the worst frame one with.
void BM_EngineFrame(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Sandbox box;
  Reachability::SetOverride(NetworkReachability::NotReachable);
  Engine engine;
  Kit kit(engine, state.range(0) != 0);
  if (kit.graph) kit.graph->GetProtoDataManager()->StartLevel();
  std::vector<double> frames;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    engine.Frame(1.0f / 60);
    frames.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["median_frame_us"] = 1e6 * frames[frames.size() / 2];
    state.counters["worst_frame_us"] = 1e6 * frames.back();
  }
  // At 60 frames a second, one frame in 300 holds a write of the statistics file.
  state.counters["game_seconds"] = static_cast<double>(frames.size()) / 60;
  state.SetLabel(state.range(0) ? "sender + statistics, the statistics file written every 5 s"
                                : "sender alone");
}
BENCHMARK(BM_EngineFrame)->Arg(0)->Arg(1)->UseRealTime();

// One typed event, online: statistics read, value JSON written, event enriched, built, queued
// and the send job restarted.
template <class Send> void TypedEvent(benchmark::State& state, Send send) {
  Sandbox box;
  Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  Engine engine;
  Kit kit(engine);
  kit.sender->SendStartLevelEvent(1, 0, 0);
  int queued = 0;
  for (auto _ : state) {
    send(*kit.sender, queued);
    // Off the clock: a frame now and then lets the engine drop stopped jobs and the sender see
    // its posts to the closed port fail, after which the cap bounds the waiting events; a pause
    // folds them into the event file.
    if (++queued % 64 == 0) {
      state.PauseTiming();
      engine.Frame(1.0f / 60);
      if (queued % 4096 == 0) kit.sender->OnApplicationPause(true);
      state.ResumeTiming();
    }
  }
}

void BM_TypedEventLevelScoreChange(benchmark::State& state) {
  TypedEvent(state, [](GameEventSender& s, int i) { s.SendLevelScoreChangeEvent(1, i); });
}
BENCHMARK(BM_TypedEventLevelScoreChange);

void BM_TypedEventEndAndStartLevel(benchmark::State& state) {
  TypedEvent(state, [](GameEventSender& s, int) {
    s.SendEndLevelEvent(1, false);
    s.SendStartLevelEvent(1, 0, 0);
  });
  state.SetLabel("two events per iteration");
}
BENCHMARK(BM_TypedEventEndAndStartLevel);

void BM_TypedEventEnterMenu(benchmark::State& state) {
  TypedEvent(state, [](GameEventSender& s, int) { s.SendEnterMenuEvent("Shop"); });
}
BENCHMARK(BM_TypedEventEnterMenu);

} // namespace

BENCHMARK_MAIN();

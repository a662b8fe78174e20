// What a backlog of waiting events costs: bytes written to disk per event (the write() calls of
// the process, from /proc/self/io, so the event file, its journal and their temporary files all
// count) and the frame times. Offline with 500 events already waiting, one event per frame, the
// pause at the end, which writes everything into the event file, counted too; and online while
// every post fails, a stream of events behind the back-off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "bench/KitSandbox.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"

using namespace platform;
using namespace tulvex;

namespace {

using benchkit::Sandbox;
using benchkit::WrittenBytes;

// An event the size of the game's usual ones: a typed event's value and the five common fields.
Event UsualEvent(int i) {
  return Event::Builder("level_score_change",
                        R"({"levelId":1,"level_score":)" + std::to_string(i) +
                            R"(,"level_time":12.5,"level_obstacle":0,"level_bonus":0})")
      .Put("installation_id", "0f8fad5b-d9cb-469f-a165-70867728950e")
      .Put("local_ts_millis", int64_t{1700000000000} + i)
      .Put("online", false)
      .Put("vendor_id", "android-vendor-id")
      .Put("apps_flyer_id", "1700000000000-1234567890123456789")
      .Build();
}

void BM_OfflineEventsOnAFullBacklog(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  double bytesPerEvent = 0, worstFrameMs = 0, medianFrameMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Sandbox box;
    Reachability::SetOverride(NetworkReachability::NotReachable);
    std::vector<Event> backlog;
    for (int i = 0; i < GameEventSender::MaximumNumberOfEventsPersisted; ++i)
      backlog.push_back(UsualEvent(i));
    GameEventStorage().SaveEvents(backlog);
    Engine engine;
    engine.simulatedRealtime = false;
    auto& sender = engine.CreateObject("GameEventSender").AddComponent<GameEventSender>();
    engine.Frame(1.0f / 60);
    state.ResumeTiming();

    const int64_t before = WrittenBytes();
    std::vector<double> frames;
    frames.reserve(static_cast<size_t>(events));
    for (int i = 0; i < events; ++i) {
      const auto start = std::chrono::steady_clock::now();
      sender.SendEvent("level_score_change",
                       R"({"levelId":1,"level_score":)" + std::to_string(i) +
                           R"(,"level_time":12.5,"level_obstacle":0,"level_bonus":0})");
      engine.Frame(1.0f / 60);
      frames.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    engine.RaisePause(true);
    bytesPerEvent = static_cast<double>(WrittenBytes() - before) / events;
    std::sort(frames.begin(), frames.end());
    worstFrameMs = frames.back();
    medianFrameMs = frames[frames.size() / 2];
  }
  state.counters["bytes_per_event"] = bytesPerEvent;
  state.counters["worst_frame_ms"] = worstFrameMs;
  state.counters["median_frame_ms"] = medianFrameMs;
  state.SetLabel("offline, 500 waiting, one event per frame, then a pause");
}
BENCHMARK(BM_OfflineEventsOnAFullBacklog)
    ->Arg(600)
    ->Arg(3000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Online, every post failing (the endpoint is a closed port) so that the events wait behind the
// back-off: 20 events a frame for 100 frames, then 100 quiet frames.
void BM_OnlineStreamBehindFailingPosts(benchmark::State& state) {
  double bytesPerEvent = 0, worstFrameMs = 0, medianFrameMs = 0;
  size_t stored = 0;
  for (auto _ : state) {
    Sandbox box;
    Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    Engine engine;
    engine.simulatedRealtime = false;
    engine.AddModule<NetModule>();
    auto& sender = engine.CreateObject("GameEventSender").AddComponent<GameEventSender>();
    for (int i = 0; i < 200; ++i) engine.Frame(1.0f / 60); // the first post fails
    const int64_t before = WrittenBytes();
    std::vector<double> frames;
    for (int f = 0; f < 200; ++f) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; f < 100 && i < 20; ++i)
        sender.SendEvent("level_score_change",
                         R"({"levelId":1,"level_score":)" + std::to_string(f * 20 + i) +
                             R"(,"level_time":12.5,"level_obstacle":0,"level_bonus":0})");
      engine.Frame(1.0f / 60);
      frames.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    bytesPerEvent = static_cast<double>(WrittenBytes() - before) / 2000;
    stored = GameEventStorage().GetSavedEvents().size();
    std::sort(frames.begin(), frames.end());
    worstFrameMs = frames.back();
    medianFrameMs = frames[frames.size() / 2];
  }
  state.counters["bytes_per_event"] = bytesPerEvent;
  state.counters["worst_frame_ms"] = worstFrameMs;
  state.counters["median_frame_ms"] = medianFrameMs;
  state.counters["events_in_file"] = static_cast<double>(stored);
  state.SetLabel("online, posts failing, 20 events a frame for 100 frames");
}
BENCHMARK(BM_OnlineStreamBehindFailingPosts)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// What keeping the event file no more than a minute behind costs. First the bytes written per
// event (the write() calls of the process, from /proc/self/io: the event file, its journal and
// their temporary files), amortised over ten minutes offline with a full backlog of 500 events
// and one new event a second, through the real sender and engine (the engine's clock simulated).
// Then what one fold of a 500-event file costs, by how much of it is flushed to disk: rename only,
// the file flushed, the file and its folder (what every fold now does). The folder is a temporary
// one, on the disk that holds the temporary folder (TMPDIR chooses another).
#include <benchmark/benchmark.h>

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
#include "platform/net/Reachability.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/Resources.h"

using namespace platform;
using namespace tulvex;

namespace {

using benchkit::Sandbox;
using benchkit::WrittenBytes;

// An event the size of the game's usual ones: a typed event's value and the five common fields.
std::string UsualValue(int i) {
  return R"({"levelId":1,"level_score":)" + std::to_string(i) +
         R"(,"level_time":12.5,"level_obstacle":0,"level_bonus":0})";
}
Event UsualEvent(int i) {
  return Event::Builder("level_score_change", UsualValue(i))
      .Put("installation_id", "0f8fad5b-d9cb-469f-a165-70867728950e")
      .Put("local_ts_millis", int64_t{1700000000000} + i)
      .Put("online", false)
      .Put("vendor_id", "android-vendor-id")
      .Put("apps_flyer_id", "1700000000000-1234567890123456789")
      .Build();
}

std::vector<Event> Backlog() {
  std::vector<Event> backlog;
  for (int i = 0; i < GameEventSender::MaximumNumberOfEventsPersisted; ++i)
    backlog.push_back(UsualEvent(i));
  return backlog;
}

int g_eventFileWrites = 0;
void CountEventFileWrites(const std::string& path) {
  if (path.ends_with("/event-storage-path-3.dat")) ++g_eventFileWrites;
}

void BM_FullBacklogOneEventASecond(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  double bytesPerEvent = 0, folds = 0, fileBytes = 0;
  AtomicFile::SetWrittenHook(&CountEventFileWrites);
  for (auto _ : state) {
    Sandbox box;
    Reachability::SetOverride(NetworkReachability::NotReachable);
    GameEventStorage().SaveEvents(Backlog());
    Engine engine; // its clock simulated: ten minutes of frames in a few seconds
    auto& sender = engine.CreateObject("GameEventSender").AddComponent<GameEventSender>();
    engine.Frame(1.0f / 60);
    FileWriter::Shared().Drain();
    const int64_t before = WrittenBytes();
    g_eventFileWrites = 0;
    for (int s = 0; s < seconds; ++s) {
      sender.SendEvent("level_score_change", UsualValue(s));
      for (int f = 0; f < 60; ++f) engine.Frame(1.0f / 60);
    }
    FileWriter::Shared().Drain();
    bytesPerEvent = static_cast<double>(WrittenBytes() - before) / seconds;
    folds = g_eventFileWrites;
    fileBytes =
        static_cast<double>(std::filesystem::file_size(GameEventStorage::EventStorageFilePath()));
  }
  AtomicFile::SetWrittenHook(nullptr);
  state.counters["bytes_per_event"] = bytesPerEvent;
  state.counters["folds"] = folds;
  state.counters["seconds_between_folds"] = folds > 0 ? seconds / folds : 0;
  state.counters["event_file_bytes"] = fileBytes;
  state.SetLabel("offline, 500 waiting, one event a second, amortised");
}
BENCHMARK(BM_FullBacklogOneEventASecond)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond);

// range(0): the AtomicFile::Durability of the fold's event file. Each iteration is one fold as
// the sender's file writer runs it: the 500-event file, the batch count, the journal restarted.
void BM_FoldOf500Events(benchmark::State& state) {
  const auto durability = static_cast<AtomicFile::Durability>(state.range(0));
  Sandbox box;
  const GameEventStorage storage;
  const GameEventStorage::PreparedFold fold = storage.PrepareFold(Backlog(), 0);
  for (auto _ : state) GameEventStorage::WriteFold(fold, durability);
  state.counters["file_bytes"] = static_cast<double>(fold.eventFile.size());
  const char* labels[] = {"rename only", "file flushed", "file and folder flushed (every fold)"};
  state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_FoldOf500Events)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

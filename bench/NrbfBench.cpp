// The event file: encoding and decoding 500 events in memory, the whole save and load through
// the data folder (an atomic write with its flush to disk, and a read), and what each level of
// AtomicFile's durability costs for a file of that size.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"

namespace {

std::vector<tulvex::Event> WaitingEvents(int count) {
  std::vector<tulvex::Event> events;
  events.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string value = "{\"levelId\":" + std::to_string(i % 7) +
                        ",\"score\":" + std::to_string(i * 13) +
                        ",\"played_games\":" + std::to_string(i) +
                        ",\"total_app_time\":" + std::to_string(i * 1.5) + "}";
    events.push_back(tulvex::Event::Builder(i % 2 ? "level_score_change" : "start_level", value)
                         .Put("installation_id", "0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d")
                         .Put("local_ts_millis", int64_t{1718000000000} + i * 250)
                         .Put("online", false)
                         .Put("vendor_id", "android-vendor-id")
                         .Put("apps_flyer_id", "1718000000000-1234567890123456789")
                         .Build());
  }
  return events;
}

void BM_EncodeEvents(benchmark::State& state) {
  auto events = WaitingEvents(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto file = tulvex::GameEventStorage::EncodeEvents(events);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeEvents)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_DecodeEvents(benchmark::State& state) {
  auto file =
      tulvex::GameEventStorage::EncodeEvents(WaitingEvents(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto events = tulvex::GameEventStorage::DecodeEvents(file);
    benchmark::DoNotOptimize(events.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeEvents)->Arg(500)->Unit(benchmark::kMicrosecond);

// The two directions side by side, interleaved: each iteration encodes the events to a file
// and decodes that file back to events, timed apart; the counters are the mean microseconds of
// each and how many times longer the decoding took. `decode` is DecodeEvents (straight from the
// bytes for the layout the encoder writes) or, for the row below it, DecodeThroughModel (the
// general reader's object model, which DecodeEvents falls back to for any other layout).
template <std::vector<tulvex::Event> (*decode)(std::span<const uint8_t>)>
void DecodeAgainstEncode(benchmark::State& state) {
  const auto events = WaitingEvents(static_cast<int>(state.range(0)));
  double encodeUs = 0, decodeUs = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto start = Clock::now();
    auto file = tulvex::GameEventStorage::EncodeEvents(events);
    benchmark::DoNotOptimize(file.data());
    auto encoded = Clock::now();
    auto back = decode(file);
    benchmark::DoNotOptimize(back.data());
    auto decoded = Clock::now();
    // Freeing the decoded events belongs to neither side (the model's own freeing is part of
    // its decoding).
    encodeUs += std::chrono::duration<double, std::micro>(encoded - start).count();
    decodeUs += std::chrono::duration<double, std::micro>(decoded - encoded).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["encode_us"] = encodeUs / n;
  state.counters["decode_us"] = decodeUs / n;
  state.counters["decode_per_encode"] = encodeUs > 0 ? decodeUs / encodeUs : 0;
}

void BM_DecodeAgainstEncode(benchmark::State& state) {
  DecodeAgainstEncode<&tulvex::GameEventStorage::DecodeEvents>(state);
}
BENCHMARK(BM_DecodeAgainstEncode)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_ModelDecodeAgainstEncode(benchmark::State& state) {
  DecodeAgainstEncode<&tulvex::GameEventStorage::DecodeThroughModel>(state);
}
BENCHMARK(BM_ModelDecodeAgainstEncode)->Arg(500)->Unit(benchmark::kMicrosecond);
// A folder of our own under the system's temporary folder, removed afterwards.
struct TempFolder {
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nrbf-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
    platform::DataFolder::SetPath(path);
  }
  ~TempFolder() {
    platform::DataFolder::SetPath({});
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
};

void BM_SaveEvents(benchmark::State& state) {
  TempFolder folder;
  auto events = WaitingEvents(static_cast<int>(state.range(0)));
  tulvex::GameEventStorage storage;
  for (auto _ : state) storage.SaveEvents(events);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveEvents)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_GetSavedEvents(benchmark::State& state) {
  TempFolder folder;
  tulvex::GameEventStorage storage;
  storage.SaveEvents(WaitingEvents(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto events = storage.GetSavedEvents();
    benchmark::DoNotOptimize(events.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetSavedEvents)->Arg(500)->Unit(benchmark::kMicrosecond);

// range(0) is the AtomicFile::Durability: 0 rename only, 1 flush the file, 2 the folder too.
void BM_AtomicWriteOfEventFile(benchmark::State& state) {
  using Durability = platform::AtomicFile::Durability;
  TempFolder folder;
  const auto durability = static_cast<Durability>(state.range(0));
  const auto file = tulvex::GameEventStorage::EncodeEvents(WaitingEvents(500));
  const std::string path = (folder.path / "event-file.dat").string();
  for (auto _ : state) platform::AtomicFile::Write(path, file, durability);
  state.SetLabel(durability == Durability::None   ? "rename only"
                 : durability == Durability::File ? "flush file"
                                                  : "flush file and folder");
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_AtomicWriteOfEventFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// The collector's dashboard over a file of 100 000 events: each answer the page asks for when it
// opens (the page and its files, the head, the summary, the first page of events, a filtered
// page), through a real HTTP client on loopback, and the whole first load one after the other.
// The goal: the whole first load under 1 s.
#include <benchmark/benchmark.h>

#include "tools/collector/EventCollector.h"
#include "tools/collector/tests/SeedEvents.h"

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 100000;

// One file of seeded events and a read-only collector over it, made on first use.
class Fixture {
public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  httplib::Client& client() { return *client_; }
  ~Fixture() {
    client_.reset();
    collector_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

private:
  Fixture() {
    std::random_device device;
    folder_ = std::filesystem::temp_directory_path() /
              ("fruitmerge-dashboard-bench-" + std::to_string(device()));
    std::filesystem::create_directories(folder_);
    const std::string db = (folder_ / "events.db").string();
    collector::testing::SeedEvents(db, kEvents);
    collector::CollectorOptions options;
    options.dbPath = db;
    options.ingest = false;
    collector_ = std::make_unique<collector::EventCollector>(options);
    collector_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", collector_->port());
    client_->set_keep_alive(true);
    client_->set_tcp_nodelay(true); // as browsers do
    client_->set_read_timeout(30, 0);
  }

  std::filesystem::path folder_;
  std::unique_ptr<collector::EventCollector> collector_;
  std::unique_ptr<httplib::Client> client_;
};

std::size_t Fetch(const std::string& path) {
  auto result = Fixture::Get().client().Get(path);
  if (!result || result->status != 200) {
    throw std::runtime_error(path + " failed");
  }
  return result->body.size();
}

void Answer(benchmark::State& state, const std::vector<std::string>& paths) {
  Fixture::Get();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& path : paths) bytes += Fetch(path);
  }
  state.counters["events_stored"] = kEvents;
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_DashboardHead(benchmark::State& state) { Answer(state, {"/api/head"}); }
void BM_DashboardSummary(benchmark::State& state) { Answer(state, {"/api/summary"}); }
void BM_DashboardSummaryOneInstallation(benchmark::State& state) {
  Answer(state, {"/api/summary?installation=install-3"});
}
void BM_DashboardEventsFirstPage(benchmark::State& state) {
  Answer(state, {"/api/events?limit=50"});
}
void BM_DashboardEventsFilteredPage(benchmark::State& state) {
  Answer(state, {"/api/events?limit=50&type=end_level&installation=install-3&before=50000"});
}
// What the browser asks for when the page opens, in order.
void BM_DashboardFirstLoad(benchmark::State& state) {
  Answer(state, {"/", "/dashboard.css", "/vendor/chart.js", "/dashboard.js", "/api/head",
                 "/api/summary", "/api/events?limit=50"});
}

BENCHMARK(BM_DashboardHead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardSummary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardSummaryOneInstallation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardEventsFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardEventsFilteredPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardFirstLoad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

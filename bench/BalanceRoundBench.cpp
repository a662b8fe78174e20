// What a round of `fruitmerge-balance` costs beside the bare bot round it measures, and how many
// rounds a second it plays on all the cores, on the built programs.
//
// BM_BalanceRoundAgainstBareRound plays the same seeds, whole rounds with the bot resting the
// pile after every 10th drop, in blocks that take turns: a bare round is `fruitmerge --headless
// --offline --autoplay --rounds 1 --seed S --autoplay-wait-every 10` in a fresh data folder, one
// after the other; a balancing round is the same seeds through `fruitmerge-balance --jobs 1
// --keep-worst 0` (the game measuring its figures, the tool starting each round and writing the
// rows and the report). Which side goes first changes each block, so that a machine that grows
// busier weighs on both alike. The figures are the medians over the blocks of the wall time per
// round; the CPU time of all child processes rides along. kept_round_s is what one kept round adds
// at the end of a run: the same round played again with --record and --trace.
//
// BM_BalanceThroughputAllCores plays whole rounds on every core and gives the rounds per second,
// and from it the time 1000 rounds take, with the load average the machine had at the start.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef FRUITMERGE_EXE
#error "FRUITMERGE_EXE must name the fruitmerge executable (see bench/CMakeLists.txt)"
#endif
#ifndef FRUITMERGE_BALANCE
#error "FRUITMERGE_BALANCE must name fruitmerge-balance (see bench/CMakeLists.txt)"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSeedsPerBlock = 10;
constexpr int kBlocks = 3;
constexpr int kFirstSeed = 500;

class Scratch {
public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "fruitmerge-balance-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
  fs::path path_;
};

double ChildCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Cost {
  double wall = 0, cpu = 0;
};

// Runs a shell command with its own HOME, its output dropped; its wall and CPU time.
Cost Timed(const Scratch& scratch, const std::string& command) {
  const std::string line = "env HOME=" + (scratch / "") + " XDG_DATA_HOME=" + (scratch / "") +
                           " SDL_AUDIODRIVER=dummy " + command + " >/dev/null 2>&1";
  const double cpu = ChildCpuSeconds();
  const auto start = Clock::now();
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return {std::chrono::duration<double>(Clock::now() - start).count(), ChildCpuSeconds() - cpu};
}

std::string BareRound(const Scratch& scratch, int seed, const std::string& extra = "") {
  fs::remove_all(scratch / "data");
  return std::string(FRUITMERGE_EXE) +
         " --headless --offline --autoplay --rounds 1 --autoplay-wait-every 10 --seed " +
         std::to_string(seed) + " --data-dir " + (scratch / "data") + extra;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

void BM_BalanceRoundAgainstBareRound(benchmark::State& state) {
  Scratch scratch;
  std::vector<double> bare, balance, bareCpu, balanceCpu;
  const double load = LoadAverage();
  for (auto _ : state) {
    for (int block = 0; block < kBlocks; ++block) {
      const int first = kFirstSeed + block * kSeedsPerBlock;
      auto runBare = [&] {
        Cost total;
        for (int i = 0; i < kSeedsPerBlock; ++i) {
          const Cost c = Timed(scratch, BareRound(scratch, first + i));
          total.wall += c.wall;
          total.cpu += c.cpu;
        }
        bare.push_back(total.wall / kSeedsPerBlock);
        bareCpu.push_back(total.cpu / kSeedsPerBlock);
      };
      auto runBalance = [&] {
        fs::remove_all(scratch / "out");
        const Cost c =
            Timed(scratch, std::string(FRUITMERGE_BALANCE) + " --jobs 1 --rounds " +
                               std::to_string(kSeedsPerBlock) + " --seed " + std::to_string(first) +
                               " --keep-worst 0 --out " + (scratch / "out"));
        balance.push_back(c.wall / kSeedsPerBlock);
        balanceCpu.push_back(c.cpu / kSeedsPerBlock);
      };
      if (block % 2 == 0) {
        runBare();
        runBalance();
      } else {
        runBalance();
        runBare();
      }
    }
  }
  const Cost kept =
      Timed(scratch, BareRound(scratch, kFirstSeed,
                               " --figures " + (scratch / "f.json") + " --record " +
                                   (scratch / "r.rec") + " --trace " + (scratch / "t.jsonl")));
  const double bareS = Median(bare), balanceS = Median(balance);
  state.SetIterationTime(balanceS);
  state.counters["bare_round_s"] = bareS;
  state.counters["balance_round_s"] = balanceS;
  state.counters["balance_to_bare"] = balanceS / bareS;
  state.counters["bare_round_cpu_s"] = Median(bareCpu);
  state.counters["balance_round_cpu_s"] = Median(balanceCpu);
  state.counters["balance_to_bare_cpu"] = Median(balanceCpu) / Median(bareCpu);
  state.counters["kept_round_s"] = kept.wall;
  state.counters["rounds_per_side"] = kBlocks * kSeedsPerBlock;
  state.counters["load_average"] = load;
}
BENCHMARK(BM_BalanceRoundAgainstBareRound)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_BalanceThroughputAllCores(benchmark::State& state) {
  Scratch scratch;
  const int rounds = static_cast<int>(state.range(0));
  const double load = LoadAverage();
  double wall = 0;
  for (auto _ : state) {
    fs::remove_all(scratch / "out");
    wall = Timed(scratch, std::string(FRUITMERGE_BALANCE) + " --rounds " + std::to_string(rounds) +
                              " --seed 1 --keep-worst 0 --out " + (scratch / "out"))
               .wall;
    state.SetIterationTime(wall);
  }
  state.counters["rounds_per_s"] = rounds / wall;
  state.counters["projected_1000_rounds_s"] = 1000 / (rounds / wall);
  state.counters["cores"] = std::thread::hardware_concurrency();
  state.counters["load_average"] = load;
}
BENCHMARK(BM_BalanceThroughputAllCores)
    ->Arg(150)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();

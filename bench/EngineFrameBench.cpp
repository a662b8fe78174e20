// Cost of the frame loop itself: objects with an empty tick, and tasks that wait.
#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

using namespace platform;

namespace {

struct EmptyTick : Component {
  // The clobber makes the compiler assume memory changed, so the tick has an effect it must keep.
  void Update() override { benchmark::ClobberMemory(); }
};

void BM_FrameWithObjects(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Engine engine;
  for (int i = 0; i < n; ++i) GameObject::Create("o").AddComponent<EmptyTick>();
  // Run before timing starts, so work done only on the first frame stays out of the figure.
  engine.Frame(1.0f / 60);
  for (auto _ : state) engine.Frame(1.0f / 60);
  // The inverted rate is CPU time / (iterations * n): a 2 ms frame with 1000 objects reads as 2 µs
  // each, the frame's fixed cost included.
  state.counters["seconds_per_object"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithObjects)->Arg(1000);

struct Host : Component {};

// A billion seconds is over 31 years, so the wait outlasts the run.
Task WaitLong() { co_await WaitForSeconds{1e9f}; }

void BM_FrameWithWaitingTasks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Engine engine;
  auto& host = GameObject::Create("host").AddComponent<Host>();
  // One host carries every task, so a larger n adds waiting tasks but no objects.
  for (int i = 0; i < n; ++i) host.StartCoroutine(WaitLong());
  for (auto _ : state) engine.Frame(1.0f / 60);
  state.counters["seconds_per_task"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithWaitingTasks)->Arg(1000);

} // namespace

BENCHMARK_MAIN();

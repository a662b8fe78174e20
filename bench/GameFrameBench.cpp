// Headless frames of the game scene with a bowl holding about 150 fruits: physics, contacts and
// merges, the danger check and zone, the dropper, the UI and the kit, every tick of a frame.
// Beside it, the same frames against the Box2D step they hold.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "platform/audio/AudioModule.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/PhysicsSolver.h"
#include "platform/render/RenderModule.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/UIModule.h"
#include "scenes/SceneCatalogue.h"

namespace {

using namespace platform;

constexpr float kDelta = 1.0f / 60;
constexpr int kFruits = 150;

// Runs a job among the frame ticks, where the game itself makes its fruits.
class FrameJob : public Component {
public:
  std::function<void()> job;
  void Update() override {
    if (job) std::exchange(job, nullptr)();
  }
};

class GameBowl {
public:
  GameBowl() {
    std::string dir = (std::filesystem::temp_directory_path() / "fruitmerge-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    dataDir_ = dir;
    DataFolder::SetPath(dataDir_);
    Reachability::SetForcedOffline(true);
    Log::SetEchoToStderr(false);
    Application::setHeadless(true);
    Random::InitState(42);

    engine_.emplace();
    engine_->AddModule<NetModule>();
    engine_->AddModule<Physics2DModule>();
    RenderOptions render;
    render.headless = true;
    render.width = 1080;
    render.height = 1920;
    engine_->AddModule<RenderModule>(render);
    engine_->AddModule<UIModule>();
    engine_->AddModule<AudioModule>(true);
    scenes::RegisterAllScenes();
    engine_->LoadScene(scenes::kGameScene);
    job_ = &engine_->CreateObject("BenchJob").AddComponent<FrameJob>();
    Frames(2);
    game::GameManager::GameUi().StartGame(true);
    Frames(60);
    // The round must go on however long the measure takes: the pile is meant to stay tall.
    game::GFruitCreator::instant()->bowl->deathZone->maxDuration = 1e9f;
    TopUp();
    for (int i = 0; i < 10 * 60; ++i) {
      engine_->Frame(kDelta);
      if (i % 30 == 0) TopUp();
    }
  }
  ~GameBowl() {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
    DataFolder::SetPath({});
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->Frame(kDelta);
  }

  int FruitCount() const {
    return static_cast<int>(engine_->FindObjectsOfType<game::GFruit>().size());
  }

  // Drops small fruits over the pile until the bowl holds kFruits again (merges take some away).
  void TopUp() { Drop(kFruits - FruitCount()); }

  // A small kind unlike the top fruit under `x`, so that restocking does not set off a merge.
  int KindFor(float x) const {
    const game::GFruit* top = nullptr;
    for (game::GFruit* f : engine_->FindObjectsOfType<game::GFruit>()) {
      const auto p = f->transform().position();
      if (std::abs(p.x - x) < 0.8f && (!top || p.y > top->transform().position().y)) top = f;
    }
    int kind = Random::Range(1, 4);
    if (top && top->index() == kind) kind = kind % 3 + 1;
    return kind;
  }

  // Drops `count` small fruits at random places just under the danger height.
  void Drop(int count) {
    const int missing = count;
    if (missing <= 0) return;
    job_->job = [this, missing] {
      const game::GBowl& bowl = *game::GFruitCreator::instant()->bowl;
      for (int i = 0; i < missing; ++i) {
        const float x = bowl._Left_down.x + Random::Range(0.1f, 0.9f) * bowl.width();
        const float y = bowl.dangerHeight() - Random::Range(0.0f, 2.0f);
        pending_.push_back(RefTo(&game::GFruitCreator::CreateFruit(KindFor(x), {x, y})));
      }
    };
    // A fruit hangs still after the frame that made it; it is thrown before the next one.
    engine_->Frame(kDelta);
    for (auto& f : pending_)
      if (f) f->Throw();
    pending_.clear();
  }

  Engine& engine() { return *engine_; }

private:
  std::filesystem::path dataDir_;
  std::optional<Engine> engine_;
  FrameJob* job_ = nullptr;
  std::vector<Ref<game::GFruit>> pending_;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Counts the fixed steps the engine takes, after the physics module's, and what Box2D's own step
// took in each: b2World::Step times itself for its profile (the game's executable turns those
// timers off; the benchmarks keep them).
class StepCounter : public EngineModule {
public:
  long steps = 0;
  double box2dSeconds = 0;
  // The solver's rounds on the circles after a deep overlap, which continue Box2D's step.
  double circleSeconds = 0;
  void FixedStep(float) override {
    ++steps;
    if (Physics2DModule* physics = Physics2DModule::Find()) {
      // A fixed step of several sub-steps leaves the profile of its last: they are alike.
      box2dSeconds += physics->world().GetProfile().step / 1000.0 * physics->solver().subSteps;
    }
    const double circles = CircleRoundSeconds();
    circleSeconds += circles - circlesSeen_;
    circlesSeen_ = circles;
  }

private:
  double circlesSeen_ = CircleRoundSeconds();
};

// Headless game frames at a player's pace, each timed on the wall clock: a frame is as long as
// the player waits for it, whatever the processor did meanwhile.
void BM_GameFrameWith150Fruits(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  GameBowl bowl;
  long frames = 0;
  double fruitSum = 0;
  long samples = 0;
  std::vector<double> frameSeconds;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // A player's pace: one more fruit every 0.6 s, and its frame is measured too.
    if (++frames % 36 == 0)
      bowl.Drop(1);
    else
      bowl.engine().Frame(kDelta);
    frameSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    // Every half second the merges' losses are made good out of the measure, and the new fruits
    // are given a second to land before measuring goes on.
    if (frames % 30 == 0) {
      state.PauseTiming();
      const int before = bowl.FruitCount();
      bowl.TopUp();
      bowl.Frames(60);
      // The count where one window ended and where the next begins.
      fruitSum += (before + bowl.FruitCount()) / 2.0;
      ++samples;
      state.ResumeTiming();
    }
  }
  double total = 0;
  for (double t : frameSeconds) total += t;
  state.counters["frames_per_second"] = total > 0 ? static_cast<double>(frames) / total : 0;
  state.counters["median_frame_us"] = 1e6 * Median(frameSeconds);
  state.counters["worst_frame_us"] =
      frameSeconds.empty() ? 0 : 1e6 * *std::max_element(frameSeconds.begin(), frameSeconds.end());
  state.counters["fruits"] = samples ? fruitSum / samples : bowl.FruitCount();
  state.SetLabel("frames per second of wall time");
}
BENCHMARK(BM_GameFrameWith150Fruits)->Unit(benchmark::kMicrosecond)->MinTime(3)->UseRealTime();

// The game's frames against the solver's step inside those very frames: windows of 30 headless
// frames of 1/60 s (25 fixed steps of 0.02 s), each timed whole on the wall clock, beside the time
// b2World::Step took in them by its own profile and the circle rounds that continue it. Both sides
// see the same world at the same moment (its merges, drops and sleeping fruits), so the ratio is
// what the game adds around Box2D. Between windows the bowl is topped up and settles, out of the
// measure, as in BM_GameFrameWith150Fruits.
void BM_GameFrameAgainstItsBox2DStep(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  GameBowl bowl;
  Engine& engine = bowl.engine();
  StepCounter& counter = engine.AddModule<StepCounter>();
  constexpr int kFrames = 30;
  double gameSeconds = 0, box2dSeconds = 0, circleSeconds = 0, fruitSum = 0;
  long windows = 0, steps = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const long stepsBefore = counter.steps;
    const double box2dBefore = counter.box2dSeconds;
    const double circlesBefore = counter.circleSeconds;
    const auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) engine.Frame(kDelta);
    const double game = std::chrono::duration<double>(Clock::now() - t0).count();
    const double box2d = counter.box2dSeconds - box2dBefore;
    const double circles = counter.circleSeconds - circlesBefore;
    gameSeconds += game;
    box2dSeconds += box2d;
    circleSeconds += circles;
    steps += counter.steps - stepsBefore;
    if (box2d + circles > 0) ratios.push_back(game / (box2d + circles));
    ++windows;
    state.PauseTiming();
    fruitSum += bowl.FruitCount();
    bowl.TopUp();
    bowl.Frames(60);
    state.ResumeTiming();
  }
  state.counters["game_frame_us"] = 1e6 * gameSeconds / static_cast<double>(windows * kFrames);
  state.counters["game_per_step_us"] = 1e6 * gameSeconds / static_cast<double>(steps);
  state.counters["box2d_step_us"] = 1e6 * box2dSeconds / static_cast<double>(steps);
  state.counters["circle_rounds_us"] = 1e6 * circleSeconds / static_cast<double>(steps);
  state.counters["ratio_to_box2d_step"] = box2dSeconds > 0 ? gameSeconds / box2dSeconds : 0;
  // The solver's whole step: Box2D's and the circle rounds that continue it after a deep overlap
  // (before those rounds left Box2D, they were Box2D's own position iterations).
  const double solverSeconds = box2dSeconds + circleSeconds;
  state.counters["ratio_to_solver_step"] = solverSeconds > 0 ? gameSeconds / solverSeconds : 0;
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    // The middle half of the windows: a window's ratio drifts with what the pile does in it.
    state.counters["ratio_q1"] = ratios[ratios.size() / 4];
    state.counters["ratio_q3"] = ratios[ratios.size() * 3 / 4];
  }
  state.counters["fruits"] = windows ? fruitSum / static_cast<double>(windows) : 0;
}
BENCHMARK(BM_GameFrameAgainstItsBox2DStep)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();

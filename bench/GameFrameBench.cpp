// Headless frames of the game scene with a bowl holding about 150 fruits: physics, contacts and
// merges, the danger check and zone, the dropper, the UI and the kit, every tick of a frame.
// Beside it, the same frames against bare Box2D stepping a copy of the same pile.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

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

void BM_GameFrameWith150Fruits(benchmark::State& state) {
  GameBowl bowl;
  long frames = 0;
  double fruitSum = 0;
  long samples = 0;
  for (auto _ : state) {
    // A player's pace: one more fruit every 0.6 s, and its frame is measured too.
    if (++frames % 36 == 0)
      bowl.Drop(1);
    else
      bowl.engine().Frame(kDelta);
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
  state.SetItemsProcessed(frames);
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["fruits"] = samples ? fruitSum / samples : bowl.FruitCount();
}
BENCHMARK(BM_GameFrameWith150Fruits)->Unit(benchmark::kMicrosecond)->MinTime(3);

// Counts the fixed steps the engine takes, after the physics module's, and keeps the position
// iterations each gave Box2D.
class StepCounter : public EngineModule {
public:
  long steps = 0;
  std::vector<int> iterations;
  void FixedStep(float) override {
    ++steps;
    if (const Physics2DModule* physics = Physics2DModule::Find())
      iterations.push_back(physics->lastPositionIterations());
  }
};

// A bare Box2D world holding what the game's world holds now: the same bodies, poses, velocities,
// sleep states and fixtures, the same gravity and settings. Contacts start afresh.
std::unique_ptr<b2World> CopyWorld(b2World& from) {
  auto to = std::make_unique<b2World>(from.GetGravity());
  to->SetAllowSleeping(from.GetAllowSleeping());
  to->SetWarmStarting(from.GetWarmStarting());
  to->SetContinuousPhysics(from.GetContinuousPhysics());
  to->SetSubStepping(from.GetSubStepping());
  for (b2Body* b = from.GetBodyList(); b; b = b->GetNext()) {
    b2BodyDef def;
    def.type = b->GetType();
    def.position = b->GetPosition();
    def.angle = b->GetAngle();
    def.linearVelocity = b->GetLinearVelocity();
    def.angularVelocity = b->GetAngularVelocity();
    def.linearDamping = b->GetLinearDamping();
    def.angularDamping = b->GetAngularDamping();
    def.allowSleep = b->IsSleepingAllowed();
    def.awake = b->IsAwake();
    def.fixedRotation = b->IsFixedRotation();
    def.bullet = b->IsBullet();
    def.enabled = b->IsEnabled();
    def.gravityScale = b->GetGravityScale();
    b2Body* copy = to->CreateBody(&def);
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      b2FixtureDef fd;
      fd.shape = f->GetShape();
      fd.friction = f->GetFriction();
      fd.restitution = f->GetRestitution();
      fd.restitutionThreshold = f->GetRestitutionThreshold();
      fd.density = f->GetDensity();
      fd.isSensor = f->IsSensor();
      fd.filter = f->GetFilterData();
      copy->CreateFixture(&fd);
    }
    // The mass the game gave it, whatever the densities say.
    b2MassData mass;
    b->GetMassData(&mass);
    if (b->GetType() == b2_dynamicBody) copy->SetMassData(&mass);
  }
  return to;
}

// Windows of 30 game frames (25 fixed steps of 0.02 s at 60 frames a second) against 25 steps of
// bare Box2D on a copy of the pile taken just before, back to back in each repetition, the order
// alternating. The game side is everything a headless frame does, its own Box2D steps included;
// the bare side is only those steps, with no listener. Between windows the bowl is topped up and
// settles, out of the measure, as in BM_GameFrameWith150Fruits.
void BM_GameFrameAgainstBareBox2D(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  GameBowl bowl;
  Engine& engine = bowl.engine();
  b2World& world = engine.GetModule<Physics2DModule>()->world();
  StepCounter& counter = engine.AddModule<StepCounter>();
  constexpr int kFrames = 30;
  const float dt = engine.fixedDeltaTime;
  // The same Box2D work as the game's own steps: their sub-steps, velocity iterations and
  // rolling resistance, the overlap check after each, and the position iterations the game's
  // steps took (more after its merges and drops, which the copy does not have), replayed in order:
  // the game's window's when the bare side goes second, the window before's when it goes first.
  const PhysicsSolver solver = engine.GetModule<Physics2DModule>()->solver();
  auto step = [dt, solver](b2World& w, int positionIterations) {
    const float part = dt / static_cast<float>(solver.subSteps);
    for (int i = 0; i < solver.subSteps; ++i)
      benchmark::DoNotOptimize(StepPart(w, solver, part, positionIterations));
  };
  std::vector<int> gameIterations;
  double iterationSum = 0;
  double gameSeconds = 0, bareSeconds = 0, fruitSum = 0;
  long windows = 0, gameSteps = 0, bareSteps = 0;
  for (auto _ : state) {
    auto bare = CopyWorld(world);
    // Let the copy's contacts form and warm up before it is timed, as the game's have.
    for (int i = 0; i < 10; ++i) step(*bare, solver.positionIterations);
    // 30 frames of 1/60 s hold 25 steps of 0.02 s, give or take the one the clock is inside.
    const int bareWindow = static_cast<int>(std::lround(kFrames * kDelta / dt));
    auto timeGame = [&] {
      const long before = counter.steps;
      counter.iterations.clear();
      const auto t0 = Clock::now();
      for (int i = 0; i < kFrames; ++i) engine.Frame(kDelta);
      gameSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      gameSteps += counter.steps - before;
      gameIterations = counter.iterations;
      for (int n : gameIterations) iterationSum += n;
    };
    auto timeBare = [&] {
      const auto t0 = Clock::now();
      for (int i = 0; i < bareWindow; ++i)
        step(*bare, gameIterations.empty()
                        ? solver.positionIterations
                        : gameIterations[static_cast<size_t>(i) % gameIterations.size()]);
      bareSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
      bareSteps += bareWindow;
    };
    if (windows % 2 == 0) {
      timeGame();
      timeBare();
    } else {
      timeBare();
      timeGame();
    }
    ++windows;
    state.PauseTiming();
    fruitSum += bowl.FruitCount();
    bowl.TopUp();
    bowl.Frames(60);
    state.ResumeTiming();
  }
  const double gamePerStep = gameSeconds / static_cast<double>(gameSteps);
  const double barePerStep = bareSeconds / static_cast<double>(bareSteps);
  state.counters["game_frame_us"] = 1e6 * gameSeconds / static_cast<double>(windows * kFrames);
  state.counters["game_per_step_us"] = 1e6 * gamePerStep;
  state.counters["bare_step_us"] = 1e6 * barePerStep;
  // The game's frames per physics step they carried, against a bare Box2D step.
  state.counters["ratio_to_bare_box2d"] = gamePerStep / barePerStep;
  state.counters["fruits"] = windows ? fruitSum / static_cast<double>(windows) : 0;
  state.counters["position_iterations"] =
      gameSteps ? iterationSum / static_cast<double>(gameSteps) : 0;
}
BENCHMARK(BM_GameFrameAgainstBareBox2D)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

BENCHMARK_MAIN();

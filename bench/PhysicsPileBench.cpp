// The pile scenario through our physics layer and on bare Box2D with the same world, timed
// side by side: each repetition builds both worlds up to the measured window, then times the
// window on one and on the other back to back (which goes first alternates), so the ratio does
// not drift with the machine. Counters: "step" our layer's time per step, "bare_step" bare
// Box2D's on the same repetitions, "ratio" the two's quotient; our layer aims at 1.3x bare Box2D
// on the settled pile and 1.1x in motion.
//
// What our layer does per step is what the physics module does per frame: the fixed step with
// its callbacks and the drawing poses. BM_PileOurLayer puts on every fruit what the game puts
// there: one component that listens to each contact's begin, stay and end, and two that listen
// to none (the sprite drawer and the fruit). BM_PileOurLayerNoListeners has no component beside
// the physics ones: what the layer costs by itself. Stays go to pairs with a body awake, so on
// the settled pile the listener hears nothing, as in the game. BM_PileEngineFrame times whole
// engine frames, alone, for reference.
// The arguments are the measured window: the scenario's own (1200 to 1800, a settled pile) and
// the dropping phase (300 to 900, a pile in motion). mean_y and awake (and bare_mean_y,
// bare_awake) show that the two worlds simulate the same pile.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BarePile.h"
#include "bench/PileScenario.h"
#include "platform/engine/Engine.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/Collision2D.h"
#include "platform/physics2d/EdgeCollider2D.h"
#include "platform/physics2d/LayerMask.h"
#include "platform/physics2d/Physics2D.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/Rigidbody2D.h"

namespace {

using pilebench::Drop;
using pilebench::PileScenario;

class EmptyHooks : public platform::Component {
public:
  platform::ContactHooks contactHooks() const override { return platform::ContactHooks::Collision; }
  void OnCollisionEnter2D(const platform::Collision2D&) override {}
  void OnCollisionStay2D(const platform::Collision2D&) override {}
  void OnCollisionExit2D(const platform::Collision2D&) override {}
};

// A component with no contact code, as a sprite drawer or the fruit itself.
class Bystander : public platform::Component {};

struct Summary {
  double meanY = 0;
  int awake = 0;
};

// One world of the pile: drop a fruit, step once, and sum it up.
struct PileWorld {
  std::function<void(const Drop&)> drop;
  std::function<void()> setupStep; // a step before the window
  std::function<void()> step;      // a step of the window, the part that is timed
  std::function<Summary()> summary;
};

struct OurWorld {
  std::unique_ptr<platform::Engine> engine;
  platform::Physics2DModule* physics = nullptr;
  platform::Prefab fruit{"Fruit", nullptr};
};

PileWorld MakeOurWorld(const PileScenario& s, bool wholeFrames, bool listeners) {
  platform::LayerMask::SetLayerName(8, "Fruit");
  auto w = std::make_shared<OurWorld>();
  w->engine = std::make_unique<platform::Engine>();
  w->physics = &w->engine->AddModule<platform::Physics2DModule>();
  w->engine->fixedDeltaTime = s.dt; // one step per frame, as in the bare run
  platform::Physics2D::setGravity({s.gravity.x, s.gravity.y});
  std::vector<platform::Vector2> bowl;
  for (auto p : s.BowlPoints()) bowl.push_back({p.x, p.y});
  w->engine->CreateObject("Bowl").AddComponent<platform::EdgeCollider2D>().setPoints(bowl);
  PileWorld out;
  out.drop = [w, &s, listeners](const Drop& d) {
    w->fruit.build = [&](platform::GameObject& o) {
      o.setLayer(8);
      o.AddComponent<platform::Rigidbody2D>().setMass(s.fruitMass);
      auto& c = o.AddComponent<platform::CircleCollider2D>();
      c.setRadius(d.radius);
      c.setSharedMaterial({s.friction, s.restitution});
      if (listeners) {
        o.AddComponent<Bystander>();
        o.AddComponent<Bystander>();
        o.AddComponent<EmptyHooks>();
      }
    };
    w->engine->Instantiate(w->fruit, platform::Vector3(d.at.x, d.at.y));
  };
  std::function<void()> frame = [w, &s] { w->engine->Frame(s.dt); };
  std::function<void()> layer = [w, &s] {
    w->physics->FixedStep(s.dt);
    w->physics->AfterFixedSteps(0);
    w->physics->Draw();
  };
  out.setupStep = frame;
  out.step = wholeFrames ? frame : layer;
  out.summary = [w] {
    Summary sum;
    int n = 0;
    for (auto* rb : w->engine->FindObjectsOfType<platform::Rigidbody2D>()) {
      sum.meanY += rb->transform().position().y;
      sum.awake += rb->IsSleeping() ? 0 : 1;
      ++n;
    }
    if (n) sum.meanY /= n;
    return sum;
  };
  return out;
}

struct BareWorld {
  std::unique_ptr<b2World> world;
  std::vector<b2Body*> fruits;
};

PileWorld MakeBareWorld(const PileScenario& s) {
  auto w = std::make_shared<BareWorld>();
  w->world = std::make_unique<b2World>(b2Vec2(s.gravity.x, s.gravity.y));
  AddBowl(*w->world, s);
  PileWorld out;
  out.drop = [w, &s](const Drop& d) { w->fruits.push_back(AddFruit(*w->world, s, d)); };
  out.step = [w, &s] {
    MarkFastFruitsAsBullets(w->fruits, s);
    w->world->Step(s.dt, s.velocityIterations, s.positionIterations);
  };
  out.setupStep = out.step;
  out.summary = [w] {
    Summary sum;
    for (b2Body* b : w->fruits) {
      sum.meanY += b->GetPosition().y;
      sum.awake += b->IsAwake() ? 1 : 0;
    }
    if (!w->fruits.empty()) sum.meanY /= static_cast<double>(w->fruits.size());
    return sum;
  };
  return out;
}

// Brings a world to the window's first step, then returns the seconds its window takes.
double TimeWindow(PileWorld& world, const std::vector<Drop>& drops, int from, int to) {
  size_t next = 0;
  auto run = [&](int first, int last, const std::function<void()>& step) {
    for (int i = first; i < last; ++i) {
      while (next < drops.size() && drops[next].step == i) world.drop(drops[next++]);
      step();
    }
  };
  run(0, from, world.setupStep);
  const auto start = std::chrono::steady_clock::now();
  run(from, to, world.step);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SetSummary(benchmark::State& state, const char* prefix, const Summary& sum) {
  state.counters[std::string(prefix) + "mean_y"] = sum.meanY;
  state.counters[std::string(prefix) + "awake"] = sum.awake;
}

// Our layer and bare Box2D, both timed in each repetition.
void RunInterleaved(benchmark::State& state, bool listeners) {
  const PileScenario s;
  const auto drops = s.Drops();
  const int from = static_cast<int>(state.range(0));
  const int to = static_cast<int>(state.range(1));
  double ours = 0, bare = 0;
  long repetitions = 0;
  Summary oursSum, bareSum;
  for (auto _ : state) {
    PileWorld ourWorld = MakeOurWorld(s, false, listeners);
    PileWorld bareWorld = MakeBareWorld(s);
    double o = 0, b = 0;
    if (repetitions % 2 == 0) {
      b = TimeWindow(bareWorld, drops, from, to);
      o = TimeWindow(ourWorld, drops, from, to);
    } else {
      o = TimeWindow(ourWorld, drops, from, to);
      b = TimeWindow(bareWorld, drops, from, to);
    }
    state.SetIterationTime(o + b);
    ours += o;
    bare += b;
    ++repetitions;
    oursSum = ourWorld.summary();
    bareSum = bareWorld.summary();
  }
  const double steps = static_cast<double>(repetitions) * (to - from);
  state.counters["step"] = ours / steps;
  state.counters["bare_step"] = bare / steps;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
  SetSummary(state, "", oursSum);
  SetSummary(state, "bare_", bareSum);
}

void BM_PileOurLayer(benchmark::State& state) { RunInterleaved(state, true); }
void BM_PileOurLayerNoListeners(benchmark::State& state) { RunInterleaved(state, false); }

void BM_PileEngineFrame(benchmark::State& state) {
  const PileScenario s;
  const auto drops = s.Drops();
  const int from = static_cast<int>(state.range(0));
  const int to = static_cast<int>(state.range(1));
  double total = 0;
  long repetitions = 0;
  Summary sum;
  for (auto _ : state) {
    PileWorld world = MakeOurWorld(s, true, true);
    const double t = TimeWindow(world, drops, from, to);
    state.SetIterationTime(t);
    total += t;
    ++repetitions;
    sum = world.summary();
  }
  state.counters["step"] = total / (static_cast<double>(repetitions) * (to - from));
  SetSummary(state, "", sum);
}

void Windows(benchmark::internal::Benchmark* b) {
  const PileScenario s;
  b->Args({s.measureFrom, s.measureTo})->Args({300, 900});
  b->ArgNames({"from", "to"})->Unit(benchmark::kMillisecond)->MinTime(2)->UseManualTime();
}

} // namespace

BENCHMARK(BM_PileOurLayer)->Apply(Windows);
BENCHMARK(BM_PileOurLayerNoListeners)->Apply(Windows);
BENCHMARK(BM_PileEngineFrame)->Apply(Windows);

BENCHMARK_MAIN();

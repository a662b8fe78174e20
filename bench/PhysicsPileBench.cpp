// The pile scenario through our physics layer (components with empty contact hooks on every
// fruit, so that every enter, stay and exit is delivered) and on bare Box2D with the same world.
// "step" is the time per step of the measured window; our layer aims at most 1.3x bare Box2D.
//
// BM_PileOurLayer times what the physics module does per frame: the fixed step with its
// callbacks and the drawing poses. BM_PileOurLayerNoListeners is the same with no component on
// the fruits beside their physics ones, so that nothing is delivered: what the layer costs by
// itself. BM_PileEngineFrame times whole engine frames, for reference.
// The arguments are the measured window: the scenario's own (1200 to 1800, a settled pile) and
// the dropping phase (300 to 900, a pile in motion). mean_y and awake show that the two layers
// simulate the same pile.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>

#include "PileScenario.h"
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

struct Summary {
  double meanY = 0;
  int awake = 0;
};

// Runs steps [first, last): the drops due before each step, then the step.
template <class DropFn, class StepFn>
void RunSteps(const std::vector<Drop>& drops, size_t& next, int first, int last, DropFn&& drop,
              StepFn&& step) {
  for (int i = first; i < last; ++i) {
    while (next < drops.size() && drops[next].step == i) drop(drops[next++]);
    step();
  }
}

// Times the window of the benchmark's arguments; `world` sets up one run and returns its drop,
// step and summary functions.
template <class MakeWorld> void TimeWindow(benchmark::State& state, MakeWorld&& makeWorld) {
  const PileScenario s;
  const auto drops = s.Drops();
  const int from = static_cast<int>(state.range(0));
  const int to = static_cast<int>(state.range(1));
  Summary sum;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = makeWorld(s);
    size_t next = 0;
    RunSteps(drops, next, 0, from, world->drop, world->setupStep);
    state.ResumeTiming();
    RunSteps(drops, next, from, to, world->drop, world->step);
    state.PauseTiming();
    sum = world->summary();
    world.reset();
    state.ResumeTiming();
  }
  state.counters["step"] = benchmark::Counter(
      to - from, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["mean_y"] = sum.meanY;
  state.counters["awake"] = sum.awake;
}

template <class Drop, class Step, class Sum> struct World {
  Drop drop;
  Step setupStep;
  Step step;
  Sum summary;
};

struct OurWorld {
  std::unique_ptr<platform::Engine> engine;
  platform::Physics2DModule* physics = nullptr;
  platform::Prefab fruit{"Fruit", nullptr};
};

void RunOurLayer(benchmark::State& state, bool wholeFrames, bool listeners = true) {
  platform::LayerMask::SetLayerName(8, "Fruit");
  TimeWindow(state, [wholeFrames, listeners](const PileScenario& s) {
    auto w = std::make_shared<OurWorld>();
    w->engine = std::make_unique<platform::Engine>();
    w->physics = &w->engine->AddModule<platform::Physics2DModule>();
    w->engine->fixedDeltaTime = s.dt; // one step per frame, as in the bare run
    platform::Physics2D::setGravity({s.gravity.x, s.gravity.y});
    std::vector<platform::Vector2> bowl;
    for (auto p : s.BowlPoints()) bowl.push_back({p.x, p.y});
    w->engine->CreateObject("Bowl").AddComponent<platform::EdgeCollider2D>().setPoints(bowl);
    auto drop = [w, &s, listeners](const Drop& d) {
      w->fruit.build = [&](platform::GameObject& o) {
        o.layer = 8;
        o.AddComponent<platform::Rigidbody2D>().setMass(s.fruitMass);
        auto& c = o.AddComponent<platform::CircleCollider2D>();
        c.setRadius(d.radius);
        c.sharedMaterial = {s.friction, s.restitution};
        if (listeners) o.AddComponent<EmptyHooks>();
      };
      w->engine->Instantiate(w->fruit, platform::Vector3(d.at.x, d.at.y));
    };
    std::function<void()> frame = [w, &s] { w->engine->Frame(s.dt); };
    std::function<void()> layer = [w, &s] {
      w->physics->FixedStep(s.dt);
      w->physics->AfterFixedSteps(0);
      w->physics->Draw();
    };
    auto summary = [w] {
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
    using W = World<decltype(drop), std::function<void()>, decltype(summary)>;
    return std::make_unique<W>(W{drop, frame, wholeFrames ? frame : layer, summary});
  });
}

void BM_PileOurLayer(benchmark::State& state) { RunOurLayer(state, false); }
void BM_PileOurLayerNoListeners(benchmark::State& state) { RunOurLayer(state, false, false); }
void BM_PileEngineFrame(benchmark::State& state) { RunOurLayer(state, true); }

struct BareWorld {
  std::unique_ptr<b2World> world;
  std::vector<b2Body*> fruits;
};

void BM_PileBareBox2D(benchmark::State& state) {
  TimeWindow(state, [](const PileScenario& s) {
    auto w = std::make_shared<BareWorld>();
    w->world = std::make_unique<b2World>(b2Vec2(s.gravity.x, s.gravity.y));
    b2BodyDef groundDef;
    b2Body* ground = w->world->CreateBody(&groundDef);
    const auto bowl = s.BowlPoints();
    for (size_t i = 1; i < bowl.size(); ++i) {
      b2EdgeShape edge; // two-sided, as our edge collider
      edge.SetTwoSided({bowl[i - 1].x, bowl[i - 1].y}, {bowl[i].x, bowl[i].y});
      b2FixtureDef fd;
      fd.shape = &edge;
      fd.friction = s.friction;
      ground->CreateFixture(&fd);
    }
    auto drop = [w, &s](const Drop& d) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position = {d.at.x, d.at.y};
      bd.angularDamping = 0.05f; // our Rigidbody2D's default angular drag
      b2Body* body = w->world->CreateBody(&bd);
      b2CircleShape circle;
      circle.m_radius = d.radius;
      b2FixtureDef fd;
      fd.shape = &circle;
      fd.density = 1;
      fd.friction = s.friction;
      fd.restitution = s.restitution;
      body->CreateFixture(&fd);
      b2MassData md;
      body->GetMassData(&md);
      md.I *= s.fruitMass / md.mass;
      md.mass = s.fruitMass;
      body->SetMassData(&md);
      w->fruits.push_back(body);
    };
    std::function<void()> step = [w, &s] {
      // The same continuous-collision rule as our layer: fast fruits are bullets.
      for (b2Body* b : w->fruits) {
        if (!b->IsAwake()) continue;
        const float reach = s.bulletMotion * b->GetFixtureList()->GetShape()->m_radius / s.dt;
        b->SetBullet(b->GetLinearVelocity().LengthSquared() > reach * reach);
      }
      w->world->Step(s.dt, s.velocityIterations, s.positionIterations);
    };
    auto summary = [w] {
      Summary sum;
      for (b2Body* b : w->fruits) {
        sum.meanY += b->GetPosition().y;
        sum.awake += b->IsAwake() ? 1 : 0;
      }
      if (!w->fruits.empty()) sum.meanY /= static_cast<double>(w->fruits.size());
      return sum;
    };
    using W = World<decltype(drop), std::function<void()>, decltype(summary)>;
    return std::make_unique<W>(W{drop, step, step, summary});
  });
}

void Windows(benchmark::internal::Benchmark* b) {
  const PileScenario s;
  b->Args({s.measureFrom, s.measureTo})->Args({300, 900});
  b->ArgNames({"from", "to"})->Unit(benchmark::kMillisecond)->MinTime(2);
}

} // namespace

BENCHMARK(BM_PileOurLayer)->Apply(Windows);
BENCHMARK(BM_PileOurLayerNoListeners)->Apply(Windows);
BENCHMARK(BM_PileBareBox2D)->Apply(Windows);
BENCHMARK(BM_PileEngineFrame)->Apply(Windows);

BENCHMARK_MAIN();

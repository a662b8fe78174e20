#include <box2d/box2d.h>

#include <algorithm>
#include <vector>

#include "PhysicsTestScene.h"
#include "platform/physics2d/SolverCostMeter.h"

namespace physicstest {
namespace {

using CostMeter = PhysicsScene;

struct CopyBall {
  b2Vec2 at;
  float radius;
};

std::vector<CopyBall> DynamicCircles(b2World& world) {
  std::vector<CopyBall> out;
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody)
      for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        out.push_back({b->GetPosition(), f->GetShape()->m_radius});
  // The copy makes its bodies in the order the world lists them, so its list runs the other way.
  std::sort(out.begin(), out.end(),
            [](const CopyBall& a, const CopyBall& b) { return a.at.x < b.at.x; });
  return out;
}

// The copy stepped with the world's own solver starts each step where the world does, so it ends
// it where the world does; it gains, loses and regrows bodies as the world does, and each side's
// time is counted at every step.
TEST_F(CostMeter, ItsCopiesFollowTheWorldStepByStep) {
  PhysicsSolver game;
  game.positionIterations = 4;
  game.deepOverlapShare = 0.1f;
  game.deepPositionIterations = 64;
  game.rollingResistance = 0.05f;
  game.maxSlowCorrection = 0.1f;
  physics.SetSolver(game);
  physics.MeasureSolverCost(PhysicsSolver{});
  Floor();
  GameObject& low = Ball("Low", {0, 0.5f});
  GameObject& high = Ball("High", {0.2f, 1.2f}); // sunk into the lower one
  Ball("Side", {3, 0.5f}, 0.4f);
  SolverCostMeter& meter = *physics.solverCostMeter();
  auto expectSame = [&](size_t count) {
    const std::vector<CopyBall> world = DynamicCircles(physics.world());
    const std::vector<CopyBall> copy = DynamicCircles(meter.ownCopy());
    ASSERT_EQ(world.size(), count);
    ASSERT_EQ(copy.size(), count);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_NEAR(copy[i].at.x, world[i].at.x, 1e-4f) << i;
      EXPECT_NEAR(copy[i].at.y, world[i].at.y, 1e-4f) << i;
      EXPECT_EQ(copy[i].radius, world[i].radius) << i;
    }
  };
  Steps(20);
  expectSame(3);
  high.GetComponent<CircleCollider2D>()->setRadius(0.7f);
  engine.DestroyImmediate(low);
  Steps(5);
  expectSame(2);
  Ball("New", {-2, 2});
  Steps(5);
  expectSame(3);
  EXPECT_EQ(meter.figures().steps, 30);
  EXPECT_GT(meter.figures().ownSeconds, 0);
  EXPECT_GT(meter.figures().otherSeconds, 0);
  EXPECT_GT(meter.figures().worldSeconds, 0);
}

} // namespace
} // namespace physicstest

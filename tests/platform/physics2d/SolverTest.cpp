#include <algorithm>
#include <cmath>
#include <vector>

#include "PhysicsTestScene.h"
#include "platform/physics2d/PhysicsSolver.h"

namespace physicstest {
namespace {

using Solver = PhysicsScene;

TEST_F(Solver, AModuleStartsWithTheDefaultsAndTakesCountsBelowOneAsOne) {
  EXPECT_EQ(physics.solver().velocityIterations, 8);
  EXPECT_EQ(physics.solver().positionIterations, 3);
  EXPECT_EQ(physics.solver().subSteps, 1);
  EXPECT_EQ(physics.solver().rollingResistance, 0);
  EXPECT_EQ(physics.solver().deepOverlapShare, 0);
  PhysicsSolver settings;
  settings.velocityIterations = 0;
  settings.positionIterations = -3;
  settings.subSteps = 0;
  settings.rollingResistance = -1;
  physics.SetSolver(settings);
  EXPECT_EQ(physics.solver().velocityIterations, 1);
  EXPECT_EQ(physics.solver().positionIterations, 1);
  EXPECT_EQ(physics.solver().subSteps, 1);
  EXPECT_EQ(physics.solver().rollingResistance, 0);
}

// Sub-steps split the step: a free fall covers the same distance, however many there are.
TEST_F(Solver, SubStepsKeepTheStepsLengthAndTheFall) {
  GameObject& ball = Ball("Ball", {0, 100}, 0.5f);
  Steps(50);
  const float oneStep = Y(ball);
  PhysicsSolver settings;
  settings.subSteps = 4;
  physics.SetSolver(settings);
  ball.transform().setPosition({0, 100});
  ball.GetComponent<Rigidbody2D>()->setVelocity({0, 0});
  Steps(50);
  // One second of free fall is g/2 = 4.905; semi-implicit Euler overshoots by g·dt/2 per second,
  // less with the shorter sub-steps.
  const float exact = 100 - 4.905f;
  EXPECT_NEAR(oneStep, exact - 0.098f, 0.01f);
  EXPECT_NEAR(Y(ball), exact - 0.098f / 4, 0.01f);
}

// A ball on level ground rolls on without rolling resistance; with it, it stops within about
// v / (c g / 1.5) seconds. On a slope steeper than the coefficient it still rolls down.
TEST_F(Solver, RollingResistanceStopsARollOnLevelGroundButNotOnASlope) {
  struct Case {
    const char* name;
    float resistance;
    float slopeDegrees;
    bool rollsOn;
  };
  const Case cases[] = {
      {"level, none", 0, 0, true},
      {"level, 0.1", 0.1f, 0, false},
      {"20 degrees, 0.1", 0.1f, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsSolver settings;
    settings.rollingResistance = c.resistance;
    physics.SetSolver(settings);
    const float a = c.slopeDegrees * 3.14159265f / 180;
    const Vector2 down{std::cos(a), -std::sin(a)}; // along the ground, downhill to the right
    GameObject& ground = engine.CreateObject("Ground");
    ground.AddComponent<EdgeCollider2D>().setPoints({down * -50.0f, down * 50.0f});
    GameObject& ball = engine.CreateObject("Ball");
    const Vector2 normal{std::sin(a), std::cos(a)};
    ball.transform().setPosition(normal * 0.5f);
    auto& body = ball.AddComponent<Rigidbody2D>();
    auto& circle = ball.AddComponent<CircleCollider2D>();
    circle.setRadius(0.5f);
    circle.setSharedMaterial({0.5f, 0});
    body.setAngularDrag(0);
    // Rolling at 1 unit/s without slipping.
    body.setVelocity(down * 1.0f);
    body.setAngularVelocity(-1.0f / 0.5f * 57.29578f);
    Steps(150); // 3 s
    const float speed = body.velocity().Length();
    if (c.rollsOn)
      EXPECT_GT(speed, 0.5f);
    else
      EXPECT_LT(speed, 0.01f);
    engine.DestroyImmediate(ball);
    engine.DestroyImmediate(ground);
  }
}

// After a step that leaves an overlap deeper than the share, the next steps double the position
// iterations up to the deep count, and go back to the usual count once it is gone: a ball pushed
// 80 % of its radius into another is freed within a few steps, and only then.
TEST_F(Solver, ADeepOverlapGetsMoreIterationsUntilItIsGone) {
  struct Case {
    const char* name;
    float share;
    bool freed;
  };
  const Case cases[] = {
      {"never deep", 0, false},
      {"deeper than a tenth", 0.1f, true},
      {"shallower than the share", 0.9f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsSolver settings;
    settings.velocityIterations = 1;
    settings.positionIterations = 1;
    settings.deepPositionIterations = 64;
    settings.deepOverlapShare = c.share;
    physics.SetSolver(settings);
    GameObject& floor = Floor();
    GameObject& below = Ball("Below", {0, 0.5f});
    GameObject& above = Ball("Above", {0, 1.1f});
    std::vector<int> counts;
    for (int i = 0; i < 10; ++i) {
      Steps(1);
      counts.push_back(physics.lastPositionIterations());
    }
    const float overlap = 1.0f - (Y(above) - Y(below));
    if (c.freed) {
      EXPECT_LT(overlap, 0.03f);
      ASSERT_GE(counts.size(), 3u);
      EXPECT_EQ(counts[0], 1);
      EXPECT_EQ(counts[1], 2);
      EXPECT_EQ(counts[2], 4);
      EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 64);
      EXPECT_EQ(counts.back(), 1) << "back to the usual count once the overlap is gone";
    } else {
      EXPECT_GT(overlap, 0.1f);
      EXPECT_EQ(counts, std::vector<int>(10, 1));
    }
    engine.DestroyImmediate(above);
    engine.DestroyImmediate(below);
    engine.DestroyImmediate(floor);
  }
}

// Two balls placed half into each other on a floor: the correction pushes the upper one out. With
// a limit, a slow ball moves at most that far in a step and the overlap still clears in a few.
TEST_F(Solver, TheCorrectionMovesASlowBodyAtMostTheLimitAStep) {
  struct Case {
    float limit;
    float largestStep; // what a step may move the upper ball
  };
  const Case cases[] = {{0, 1}, {0.05f, 0.05f + 0.01f}};
  float unlimited = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    PhysicsSolver settings;
    settings.positionIterations = 10;
    settings.deepPositionIterations = 300;
    settings.deepOverlapShare = 0.1f;
    settings.maxSlowCorrection = c.limit;
    physics.SetSolver(settings);
    GameObject& floor = Floor();
    GameObject& below = Ball("Below", {0, 0.5f});
    GameObject& above = Ball("Above", {0, 1.0f});
    float largest = 0, previous = Y(above);
    for (int i = 0; i < 50; ++i) {
      Steps(1);
      largest = std::max(largest, std::abs(Y(above) - previous));
      previous = Y(above);
    }
    EXPECT_LT(largest, c.largestStep);
    EXPECT_LT(1.0f - (Y(above) - Y(below)), 0.03f) << "the overlap is cleared all the same";
    if (c.limit == 0) unlimited = largest;
    engine.DestroyImmediate(above);
    engine.DestroyImmediate(below);
    engine.DestroyImmediate(floor);
  }
  EXPECT_GT(unlimited, 0.2f) << "without the limit the correction jumps: the case shows nothing";
}

} // namespace
} // namespace physicstest

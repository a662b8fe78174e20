/*
 * Runs whole scenes through the physics module and checks how a GameObject and the Box2D body that
 * stands for it stay in step. A test builds a floor and some balls, drives time either by rendered
 * frames of varying length or by fixed 0.02 s steps, then reads the result from the transform, the
 * components or the body itself. Rest heights are the main measure: a ball of radius r lying on a
 * floor at height h must have its center at h + r. Parameterized suites repeat one scenario over
 * several scales or floor changes.
 */
#include <cmath>

#include "PhysicsTestScene.h"
#include "platform/physics2d/PhysicsBody.h"

namespace physicstest {
namespace {

using Bodies = PhysicsScene;

// Searches the world's body list for the one whose user data record names the object as owner,
// comparing addresses. Null means that no body mirrors the object, so callers assert on the result
// before they use it.
b2Body* BodyOf(Physics2DModule& physics, const GameObject& o) {
  for (b2Body* b = physics.world().GetBodyList(); b; b = b->GetNext())
    if (&reinterpret_cast<PhysicsBody*>(b->GetUserData().pointer)->owner == &o) return b;
  return nullptr;
}

TEST_F(Bodies, SmallFruitDroppedOntoTheFloorNeverPassesThrough) {
  // One floor serves all trials. The multiples of 0.618 modulo 1 spread the frame deltas evenly
  // without randomness, so a failing trial can be repeated: trial 0 runs at 1/60 s and trial 1 at
  // about 0.068 s.
  Floor();
  const float r = 0.26f;
  for (int trial = 0; trial < 100; ++trial) {
    // Frame deltas spread over 1/60 .. 0.1 s; every fourth fruit is also thrown down hard.
    const float dt = 1.0f / 60 + (0.1f - 1.0f / 60) * std::fmod(trial * 0.6180339f, 1.0f);
    GameObject& fruit = Ball("Fruit", {-3.0f + static_cast<float>(trial % 7), 10}, r);
    if (trial % 4 == 3) fruit.GetComponent<Rigidbody2D>()->setVelocity({0, -40});
    float lowest = Y(fruit);
    // Three seconds are enough for the slowest case, since free fall over the 9.74 units to the
    // floor takes about 1.4 s and the rest is left for settling. The lowest height is sampled
    // after every frame, so a brief dip is noticed too.
    for (float t = 0; t < 3; t += dt) {
      engine.Frame(dt);
      lowest = std::min(lowest, Y(fruit));
    }
    // The center may sink at most 0.03 below its rest height, here to 0.23. A fruit that got
    // through the floor would be far lower.
    ASSERT_GT(lowest, r - 0.03f) << "trial " << trial << " at frame delta " << dt;
    ASSERT_NEAR(Y(fruit), r, 0.02f) << "trial " << trial;
    // The x positions repeat after seven trials, so a fruit left lying would be hit by a later one
    // and spoil its rest height.
    engine.DestroyImmediate(fruit);
  }
}

TEST_F(Bodies, FastSmallFruitDoesNotPassThroughAnotherFruit) {
  // Without gravity both balls stay on the line y = 0 and the bullet keeps its speed, which the
  // positions worked out below depend on.
  Physics2D::setGravity({0, 0});
  GameObject& target = Ball("Target", {0, 0}, 0.26f);
  // 1.9 units per step from there: the steps put it at -0.95 and then at +0.95, clear of the
  // target both times, so only a continuous check sees the hit.
  GameObject& bullet = Ball("Bullet", {-10.45f, 0}, 0.26f);
  // A speed of 95 over a step of 0.02 s gives the 1.9 units. Five steps from -10.45 lead to -0.95,
  // and the two radii add up to only 0.52.
  bullet.GetComponent<Rigidbody2D>()->setVelocity({95, 0});
  auto& r = bullet.AddComponent<Recorder>();
  Frames(30);
  // Gravity is set through a static call and not on this scene's objects, so it is put back before
  // the checks.
  Physics2D::setGravity({0, -9.81f});
  EXPECT_EQ(r.Of("enter", "Target").size(), 1u);
  EXPECT_LT(bullet.transform().position().x, target.transform().position().x);
}

TEST_F(Bodies, GameCodeSeesThePhysicsPose) {
  GameObject& ball = Ball("Ball", {0, 10});
  b2Body* body = BodyOf(physics, ball);
  ASSERT_NE(body, nullptr);
  // The comparison is exact and made after every frame, including those too short to hold a step,
  // so the transform must carry the very floats of the body.
  for (int i = 0; i < 10; ++i) {
    engine.Frame(kFrame);
    EXPECT_EQ(ball.transform().position().x, body->GetPosition().x);
    EXPECT_EQ(ball.transform().position().y, body->GetPosition().y);
  }
  // Ten frames of 1/60 s hold eight steps of 0.02 s of free fall (semi-implicit Euler).
  EXPECT_EQ(physics.stepCount(), 8);
  // The speed after step k is 9.81 * 0.02 * k and each step moves by that speed times 0.02, so the
  // drops add up to 1 + 2 + ... + 8 = 36 units of 9.81 * 0.0004. The ball ends near 9.859.
  EXPECT_NEAR(Y(ball), 10 - 9.81f * 0.02f * 0.02f * 36, 1e-3f);
}

// The expected world radius is the local 0.5 times the larger absolute scale of x and y: {1, 3, 1}
// gives 1.5 and {-2, 1, 1} gives 1.0.
struct ScaleCase {
  const char* name;
  Vector3 scale;
  float worldRadius;
  // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
  // raw bytes of the struct.
  friend void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }
};

class RadiusFollowsScale : public PhysicsScene, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(RadiusFollowsScale, AtRestAndWhenChangedLater) {
  Floor();
  GameObject& ball = Ball("Ball", {0, 3}, 0.5f);
  ball.transform().setLocalScale(GetParam().scale);
  auto* rb = ball.GetComponent<Rigidbody2D>();
  ASSERT_TRUE(FramesUntil([&] { return rb->IsSleeping(); }));
  const float wr = GetParam().worldRadius;
  EXPECT_NEAR(Y(ball), wr, 0.02f);
  auto* circle = ball.GetComponent<CircleCollider2D>();
  // The points at 0.9 and 1.1 times the radius bracket the edge, so a collider that kept its
  // unscaled size fails in the doubled cases even if the ball came to rest correctly.
  EXPECT_TRUE(circle->OverlapPoint({0.9f * wr, Y(ball)}));
  EXPECT_FALSE(circle->OverlapPoint({1.1f * wr, Y(ball)}));
  EXPECT_EQ(circle->radius(), 0.5f) << "the local radius is untouched";

  // Shrinking a sleeping fruit wakes it: it settles down on the floor again.
  ball.transform().setLocalScale(GetParam().scale * 0.5f);
  // Sleep alone is no proof, because the body was asleep before the change. The height must also
  // reach half the former radius, for example 0.75 in the case that rested at 1.5.
  ASSERT_TRUE(FramesUntil([&] { return std::abs(Y(ball) - wr / 2) < 0.02f && rb->IsSleeping(); }));
}

INSTANTIATE_TEST_SUITE_P(Physics, RadiusFollowsScale,
                         ::testing::Values(ScaleCase{"Unit", {1, 1, 1}, 0.5f},
                                           ScaleCase{"Double", {2, 2, 1}, 1.0f},
                                           ScaleCase{"LargerAxisWins", {1, 3, 1}, 1.5f},
                                           ScaleCase{"Mirrored", {-2, 1, 1}, 1.0f}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Bodies, SetRadiusOnALiveColliderResizesIt) {
  Floor();
  GameObject& ball = Ball("Ball", {0, 0.5f});
  Frames(40);
  // The center is still at 0.5 when the radius becomes 1, so the circle suddenly reaches 0.5 below
  // the floor. The solver then has sixty frames to push it up to a center height of 1.
  ball.GetComponent<CircleCollider2D>()->setRadius(1.0f);
  Frames(60);
  EXPECT_NEAR(Y(ball), 1.0f, 0.02f);
}

TEST_F(Bodies, KinematicBodyFollowsCodeAndPushesDynamicOnes) {
  Floor();
  GameObject& pusher = Ball("Pusher", {-3, 0.5f}, 0.5f, RigidbodyType2D::Kinematic);
  GameObject& ball = Ball("Ball", {0, 0.5f});
  // The pusher advances 0.05 per frame and ends at -3 + 0.05 * 120 = 3. It meets the ball when the
  // centers are 1 apart, at x = -1 in round 40, and shoves it along from there.
  for (int i = 0; i <= 120; ++i) {
    pusher.transform().setPosition(Vector2{-3 + 0.05f * static_cast<float>(i), 0.5f});
    engine.Frame(kFrame);
  }
  EXPECT_EQ(pusher.transform().position().x, 3.0f);
  EXPECT_EQ(Y(pusher), 0.5f) << "no gravity on a kinematic body";
  EXPECT_TRUE(pusher.GetComponent<Collider2D>()->OverlapPoint({3, 0.5f}));
  // Two touching balls of radius 0.5 would put the center at 4 or beyond; 3.5 leaves room for some
  // overlap.
  EXPECT_GT(ball.transform().position().x, 3.5f);
}

TEST_F(Bodies, KinematicFruitHangsUntilThrown) {
  Floor();
  GameObject& fruit = Ball("Fruit", {1, 5}, 0.5f, RigidbodyType2D::Kinematic);
  auto* rb = fruit.GetComponent<Rigidbody2D>();
  auto* collider = fruit.GetComponent<Collider2D>();
  collider->setEnabled(false);
  Frames(30);
  // Exact equality is meant: a kinematic body is not integrated under gravity, so not even a
  // rounding difference may appear.
  EXPECT_EQ(Y(fruit), 5.0f);
  EXPECT_TRUE(rb->isKinematic());

  rb->setKinematic(false);
  collider->setEnabled(true);
  EXPECT_EQ(rb->bodyType(), RigidbodyType2D::Dynamic);
  ASSERT_TRUE(FramesUntil([&] { return rb->IsSleeping(); }));
  EXPECT_NEAR(Y(fruit), 0.5f, 0.02f);
}

TEST_F(Bodies, DynamicBodyMovedFromCodeContinuesFromThere) {
  GameObject& ball = Ball("Ball", {0, 0});
  Frames(10);
  ball.transform().setPosition(Vector2{5, 20});
  // The ball has fallen for eight steps before the move. Even if it keeps that speed, one more
  // step drops it by only about 0.035, so a height between 19 and 20 shows that it went on from 20
  // and not from its old place.
  Steps(1);
  EXPECT_EQ(ball.transform().position().x, 5.0f);
  EXPECT_LT(Y(ball), 20.0f);
  EXPECT_GT(Y(ball), 19.0f);
}

TEST_F(Bodies, MassIsKeptUnlessDerivedFromTheColliders) {
  GameObject& ball = Ball("Ball", {0, 0});
  auto* rb = ball.GetComponent<Rigidbody2D>();
  auto* circle = ball.GetComponent<CircleCollider2D>();
  b2Body* body = BodyOf(physics, ball);
  EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
  rb->setMass(3);
  circle->setRadius(2);
  // With automatic mass off, the larger circle must not change the mass, so the body still has the
  // 3 that was set.
  EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
  EXPECT_FLOAT_EQ(rb->mass(), 3.0f);

  circle->setDensity(2);
  rb->setUseAutoMass(true);
  Steps(1); // the density is read at the step
  // Density times area: 2 * pi * 2 * 2 is about 25.13, with the radius of 2 set above.
  EXPECT_NEAR(rb->mass(), 2 * 3.14159265f * 4, 1e-3f);
}

TEST_F(Bodies, RemovingComponentsLeavesAStaticBodyOrNone) {
  Floor();
  GameObject& support = Ball("Support", {0, 3});
  GameObject& top = Ball("Top", {0, 4.2f}); // balanced: it stays on top
  // Later counts are compared with this one, which includes the floor, so the test does not depend
  // on how many bodies the scene holds.
  const int withAll = physics.world().GetBodyCount();
  Steps(2);

  // Without its Rigidbody2D the support is a static body: it stops in the air and holds the top.
  engine.DestroyImmediate(*support.GetComponent<Rigidbody2D>());
  const float heldAt = Y(support);
  EXPECT_EQ(physics.world().GetBodyCount(), withAll);
  Frames(120);
  EXPECT_EQ(Y(support), heldAt);
  // The top ball first closes its gap of 0.2 and then rests one diameter, 0.5 + 0.5, above the
  // held support.
  EXPECT_NEAR(Y(top), heldAt + 1, 0.05f);
  EXPECT_FALSE(support.transform().hasRenderPose);

  // Without its collider it is gone from the world, and the top falls to the floor.
  engine.DestroyImmediate(*support.GetComponent<Collider2D>());
  EXPECT_EQ(physics.world().GetBodyCount(), withAll - 1);
  ASSERT_TRUE(FramesUntil([&] { return std::abs(Y(top) - 0.5f) < 0.02f; }));

  engine.DestroyImmediate(top);
  EXPECT_EQ(physics.world().GetBodyCount(), withAll - 2);
}

// The rest height is that of the changed floor plus the ball's radius of 0.5. No case leaves it at
// the initial 0.5, so the wait in the test cannot succeed before the ball has really dropped.
struct FloorChange {
  const char* name;
  std::function<void(GameObject& floor)> change;
  float restY;
  friend void PrintTo(const FloorChange& c, std::ostream* os) { *os << c.name; }
};

class FloorChangedUnderASleepingFruit : public PhysicsScene,
                                        public ::testing::WithParamInterface<FloorChange> {};

TEST_P(FloorChangedUnderASleepingFruit, WakesItUp) {
  GameObject& floor = Floor();
  GameObject& ball = Ball("Ball", {0, 0.5f});
  auto* rb = ball.GetComponent<Rigidbody2D>();
  ASSERT_TRUE(FramesUntil([&] { return rb->IsSleeping(); }));
  GetParam().change(floor);
  ASSERT_TRUE(FramesUntil(
      [&] { return std::abs(Y(ball) - GetParam().restY) < 0.02f && rb->IsSleeping(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, FloorChangedUnderASleepingFruit,
    ::testing::Values(
        FloorChange{"NewPoints",
                    [](GameObject& f) {
                      f.GetComponent<EdgeCollider2D>()->setPoints({{-20, -2}, {20, -2}});
                    },
                    -1.5f},
        FloorChange{"MovedFromCode",
                    [](GameObject& f) {
                      f.transform().setPosition(Vector2{0, -3});
                    },
                    -2.5f},
        FloorChange{"Offset",
                    [](GameObject& f) {
                      f.GetComponent<Collider2D>()->setOffset({0, -1});
                    },
                    -0.5f},
        FloorChange{"Scaled",
                    [](GameObject& f) {
                      // These points alone would put the floor at -1. The vertical scale of 2
                      // doubles that to -2, so the expected -1.5 requires both changes.
                      f.GetComponent<EdgeCollider2D>()->setPoints({{-20, -1}, {20, -1}});
                      f.transform().setLocalScale({1, 2, 1});
                    },
                    -1.5f}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(Bodies, DynamicBodiesAreDrawnBetweenTheLastTwoSteps) {
  // The floor is far below, so the ball falls freely during the whole test. It also serves as the
  // static object that gets no render pose.
  GameObject& floor = Floor(-100);
  GameObject& ball = Ball("Ball", {0, 10});
  Steps(3);
  const float before = Y(ball);
  engine.Frame(0.03f); // one step, and half a step of time left over
  const float after = Y(ball);
  ASSERT_LT(after, before);
  EXPECT_TRUE(ball.transform().hasRenderPose);
  EXPECT_NEAR(ball.transform().renderPosition.y, (before + after) / 2, 1e-4f);
  EXPECT_FALSE(floor.transform().hasRenderPose);

  // The 0.01 s left over and this 0.01 s make one full step with nothing remaining. The blend
  // between the last two poses is then at its beginning, which is the height read before this
  // frame.
  engine.Frame(0.01f); // the next step falls due: drawn at that step's start
  EXPECT_NEAR(ball.transform().renderPosition.y, after, 1e-4f);

  // A move made by code after the steps is drawn where the code put it.
  struct Mover : Component {
    void Update() override { transform().setPosition(Vector2{2, 50}); }
  };
  auto& mover = ball.AddComponent<Mover>();
  engine.Frame(0.03f);
  EXPECT_FALSE(ball.transform().hasRenderPose);
  // With the mover off, nothing overrides the pose after the steps, so blending returns. The ball
  // falls on from 50 and loses far less than one unit in this frame.
  mover.setEnabled(false);
  engine.Frame(0.03f);
  EXPECT_TRUE(ball.transform().hasRenderPose);
  EXPECT_LT(Y(ball), 50.0f);
  EXPECT_GT(Y(ball), 49.0f);
}

TEST_F(Bodies, HiddenObjectLeavesTheWorldAndComesBack) {
  Floor();
  GameObject& ball = Ball("Ball", {0, 3});
  Frames(5);
  ball.SetActive(false);
  const float y = Y(ball);
  Frames(30);
  EXPECT_EQ(Y(ball), y);
  // The ball was the sole collider near this height, so a null result shows that the hidden object
  // is out of queries as well as out of the simulation.
  EXPECT_EQ(Physics2D::OverlapPoint({0, y}), nullptr);
  ball.SetActive(true);
  ASSERT_TRUE(FramesUntil([&] { return ball.GetComponent<Rigidbody2D>()->IsSleeping(); }));
  EXPECT_NEAR(Y(ball), 0.5f, 0.02f);
}

TEST_F(Bodies, PhysicsComponentsWithoutTheModuleReportAnError) {
  Engine bare; // a second engine, current while it lives, without physics
  GameObject& o = bare.CreateObject("Lonely");
  o.AddComponent<CircleCollider2D>();
  EXPECT_TRUE(log.Contains("No Physics2DModule in the engine"));
}

} // namespace
} // namespace physicstest

/*
 * Checks that changes made through setters and transforms reach the Box2D world at the next step,
 * and that the module touches no more bodies than it must. The scenes are first left to fall
 * asleep, so the module's counts of synced and moving bodies drop to zero and any later rise comes
 * from the change under test. One suite applies a single change and inspects the body; the pile
 * tests watch many sleeping contacts, count the recorded stay callbacks and let the module
 * validate its own contact lists.
 */
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "PhysicsTestScene.h"
#include "platform/physics2d/PhysicsBody.h"

namespace physicstest {
namespace {

// The Box2D body that mirrors the object.
b2Body* BodyOf(Physics2DModule& physics, const GameObject& object) {
  for (b2Body* b = physics.world().GetBodyList(); b; b = b->GetNext())
    if (&PhysicsBody::RecordOf(b)->owner == &object) return b;
  return nullptr;
}

// A contact edge exists as soon as the bounding boxes of two fixtures overlap, so the list being
// non-empty is not enough; the contact itself must report touching.
bool TouchesSomething(const b2Body& body) {
  for (const b2ContactEdge* e = body.GetContactList(); e; e = e->next)
    if (e->contact->IsTouching()) return true;
  return false;
}

constexpr int kOtherLayer = 9;

// One change made through a setter or the transform, and what the Box2D body shows of it.
struct Change {
  const char* name;
  std::function<void(GameObject& ball)> make;
  // Has to be false before the change and true after the next step. The test asserts both, so a
  // case that already holds at the start is rejected.
  std::function<bool(const b2Body& body)> applied;
  friend void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }
};

// A ball asleep on a floor, beside two other sleeping balls that nothing changes.
class ChangeReachesTheBody : public PhysicsScene, public ::testing::WithParamInterface<Change> {
protected:
  void TearDown() override {
    Physics2D::IgnoreLayerCollision(0, kOtherLayer, false); // settings outlive the engine
    PhysicsScene::TearDown();
  }
};

TEST_P(ChangeReachesTheBody, AtTheNextStepAndAloneInTheSync) {
  // The pair of layers is ignored before the scene is built, so moving the ball to the other layer
  // is the one change that can end its contact with the floor.
  Physics2D::IgnoreLayerCollision(0, kOtherLayer, true);
  Floor();
  GameObject& ball = Ball("Ball", {0, 0.5f});
  Ball("Left", {-3, 0.5f});
  Ball("Right", {3, 0.5f});
  ASSERT_TRUE(FramesUntil([&] { return physics.movingBodies() == 0; }));
  // The counter describes the latest step, so one more step is run with everything at rest to show
  // that an idle scene syncs nothing.
  Steps(1);
  ASSERT_EQ(physics.syncedBodies(), 0u);
  const b2Body* body = BodyOf(physics, ball);
  ASSERT_NE(body, nullptr);
  ASSERT_FALSE(GetParam().applied(*body)) << "the case changes nothing";

  GetParam().make(ball);
  Steps(1);
  EXPECT_TRUE(GetParam().applied(*body));
  // The floor and the two neighbours took no part in the change, so a count above one would mean
  // that bodies are refreshed without need.
  EXPECT_EQ(physics.syncedBodies(), 1u) << "only the changed body is refreshed";
}

INSTANTIATE_TEST_SUITE_P(
    Physics, ChangeReachesTheBody,
    ::testing::Values(
        Change{"Layer", [](GameObject& o) { o.setLayer(kOtherLayer); },
               // The floor's layer ignores the new one: the contact went with the refilter.
               [](const b2Body& b) { return !TouchesSomething(b); }},
        Change{"SharedMaterial",
               [](GameObject& o) {
                 o.GetComponent<Collider2D>()->setSharedMaterial({0.05f, 0.75f});
               },
               [](const b2Body& b) {
                 const b2Fixture* f = b.GetFixtureList();
                 // The ball touches nothing but the floor, so the first contact is that pair.
                 // Box2D's default mixing takes the larger restitution, which lets the ball's 0.75
                 // show in the contact.
                 const b2Contact* c = b.GetContactList()->contact;
                 return f->GetFriction() == 0.05f && f->GetRestitution() == 0.75f &&
                        c->GetRestitution() == 0.75f; // the live contact mixes anew
               }},
        Change{"Density",
               [](GameObject& o) {
                 // Without automatic mass the new density would reach the fixture but not the
                 // mass. With it the mass is 3 * pi * 0.5 * 0.5, about 2.356.
                 o.GetComponent<Rigidbody2D>()->setUseAutoMass(true);
                 o.GetComponent<Collider2D>()->setDensity(3);
               },
               [](const b2Body& b) {
                 return b.GetFixtureList()->GetDensity() == 3 &&
                        std::abs(b.GetMass() - 3 * b2_pi * 0.25f) < 1e-3f;
               }},
        Change{"Offset",
               [](GameObject& o) {
                 o.GetComponent<Collider2D>()->setOffset({0.25f, 0});
               },
               [](const b2Body& b) {
                 const auto* circle =
                     static_cast<const b2CircleShape*>(b.GetFixtureList()->GetShape());
                 return circle->m_p.x == 0.25f;
               }},
        Change{"Position",
               [](GameObject& o) {
                 // The target lies in the air, so the ball is already falling when the step ends.
                 // For that reason the check looks at x alone.
                 o.transform().setPosition(Vector2{5, 2});
               },
               [](const b2Body& b) { return std::abs(b.GetPosition().x - 5) < 1e-3f; }},
        Change{"Rotation", [](GameObject& o) { o.transform().setRotation(90); },
               [](const b2Body& b) { return std::abs(b.GetAngle() - b2_pi / 2) < 0.05f; }},
        Change{"Scale",
               [](GameObject& o) {
                 o.transform().setLocalScale({2, 2, 1});
               },
               [](const b2Body& b) {
                 // For a circle the shape's radius is its real size: 0.5 times the scale of 2
                 // gives 1.
                 return std::abs(b.GetFixtureList()->GetShape()->m_radius - 1) < 1e-4f;
               }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(PhysicsScene, BoxSizeSetterReachesTheFixtureAtTheNextStep) {
  GameObject& shelf = engine.CreateObject("Shelf");
  auto& box = shelf.AddComponent<BoxCollider2D>();
  // Creates the fixture at its first size, so the setter below has to change a live fixture.
  Steps(1);
  box.setSize({4, 0.5f});
  Steps(1);
  b2AABB bounds;
  const b2Body* body = BodyOf(physics, shelf);
  body->GetFixtureList()->GetShape()->ComputeAABB(&bounds, body->GetTransform(), 0);
  // Box2D adds a thin skin of 0.01 around polygons, so the bounds measure about 4.02 by 0.52; the
  // tolerance allows for that.
  EXPECT_NEAR(bounds.upperBound.x - bounds.lowerBound.x, 4, 0.05f);
  EXPECT_NEAR(bounds.upperBound.y - bounds.lowerBound.y, 0.5f, 0.05f);
}

// A pile of balls in a box: many contacts between sleeping bodies.
class SleepingPile : public PhysicsScene {
protected:
  // Stacks sixteen balls, four to a row, in a bowl that is open at the top. Odd rows are shifted
  // by 0.2 so that the balls settle against each other: row 1, column 2 is "Ball6" at (0.7, 1.55).
  // The recorders and balls are kept as plain pointers, which is enough because no test here
  // destroys a ball.
  void Build() {
    GameObject& bowl = engine.CreateObject("Bowl");
    bowl.AddComponent<EdgeCollider2D>().setPoints({{-2, 4}, {-2, 0}, {2, 0}, {2, 4}});
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col) {
        GameObject& b = Ball("Ball" + std::to_string(row * 4 + col),
                             {-1.5f + col + (row % 2) * 0.2f, 0.5f + row * 1.05f});
        recorders.push_back(&b.AddComponent<Recorder>());
        balls.push_back(&b);
      }
  }
  // Adds up the stay entries over the whole pile. A pair of balls counts twice, once in each
  // recorder.
  size_t Stays() const {
    size_t n = 0;
    for (const Recorder* r : recorders)
      for (const Seen& s : r->seen) n += s.hook == "stay" ? 1 : 0;
    return n;
  }
  std::vector<Recorder*> recorders;
  std::vector<GameObject*> balls;
};

TEST_F(SleepingPile, StepVisitsNoBodyAndSendsNoStay) {
  Build();
  ASSERT_TRUE(FramesUntil([&] { return physics.movingBodies() == 0; }));
  for (GameObject* b : balls) ASSERT_TRUE(b->GetComponent<Rigidbody2D>()->IsSleeping());
  const size_t stays = Stays();
  ASSERT_GT(stays, 0u) << "the pile touched while it settled";

  for (int i = 0; i < 30; ++i) {
    Steps(1);
    ASSERT_EQ(physics.syncedBodies(), 0u) << "step " << i;
    ASSERT_EQ(physics.movingBodies(), 0u) << "step " << i;
  }
  // The total must be the same as before the thirty steps: sleeping pairs still touch, yet they
  // report nothing.
  EXPECT_EQ(Stays(), stays);
  EXPECT_NO_THROW(physics.ValidateContacts());
}

TEST_F(SleepingPile, ABallMovedFromCodeIsTheOneSyncedAndWakesWhatItTouches) {
  Build();
  ASSERT_TRUE(FramesUntil([&] { return physics.movingBodies() == 0; }));
  GameObject& top = *balls.back();
  const size_t stays = Stays();
  // The last ball built sits in the topmost row. It is raised only slightly, so the change stays
  // local to the pile.
  top.transform().setPosition(top.transform().position() + Vector3(0, 0.02f, 0));
  Steps(1);
  // Waking a neighbour is not a change to sync: several bodies move again, but only the one whose
  // transform was written is refreshed.
  EXPECT_EQ(physics.syncedBodies(), 1u);
  EXPECT_GT(physics.movingBodies(), 1u) << "its neighbours woke with it";
  // Every awake body is visited by the per-step passes (checked by the validation pass).
  EXPECT_NO_THROW(physics.ValidateContacts());
  // The step above woke the pile; a second one gives the awake pairs the chance to report their
  // stays.
  Steps(1);
  EXPECT_GT(Stays(), stays) << "awake again, the pile reports its stays";
  ASSERT_TRUE(FramesUntil([&] { return physics.movingBodies() == 0; }));
  EXPECT_NO_THROW(physics.ValidateContacts());
}

TEST_F(SleepingPile, BodiesWokenInsideTheStepAreVisitedToo) {
  Build();
  ASSERT_TRUE(FramesUntil([&] { return physics.movingBodies() == 0; }));
  // A ball dropped onto the pile wakes it through Box2D's own contacts and islands.
  Ball("Dropped", {0.1f, 6});
  size_t mostAwake = 0;
  for (int i = 0; i < 120; ++i) {
    Steps(1);
    size_t awake = 0;
    // The dropped ball is not in the list, so the count covers the pile alone.
    for (GameObject* b : balls) awake += b->GetComponent<Rigidbody2D>()->IsSleeping() ? 0 : 1;
    mostAwake = std::max(mostAwake, awake);
    // Every awake body is listed for the per-step passes.
    ASSERT_NO_THROW(physics.ValidateContacts()) << "step " << i;
  }
  EXPECT_GT(mostAwake, 4u) << "the drop woke the pile";
}

} // namespace
} // namespace physicstest

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics2d/PhysicsSolver.h"

namespace {

using platform::ContinuePositionCorrection;

struct Ball {
  float x, y, r;
};

// A bowl of three edges and the given balls, all awake.
std::unique_ptr<b2World> Bowl(const std::vector<Ball>& balls) {
  auto world = std::make_unique<b2World>(b2Vec2{0, -9.81f});
  b2BodyDef ground;
  b2Body* bowl = world->CreateBody(&ground);
  const b2Vec2 corners[] = {{-3, 10}, {-3, 0}, {3, 0}, {3, 10}};
  for (int i = 0; i < 3; ++i) {
    b2EdgeShape edge;
    edge.SetTwoSided(corners[i], corners[i + 1]);
    bowl->CreateFixture(&edge, 0);
  }
  for (const Ball& b : balls) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = {b.x, b.y};
    b2CircleShape circle;
    circle.m_radius = b.r;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 1;
    fixture.friction = 0.9f;
    world->CreateBody(&def)->CreateFixture(&fixture);
  }
  return world;
}

std::vector<b2Vec2> Centres(b2World& world) {
  std::vector<b2Vec2> out;
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) out.push_back(b->GetPosition());
  return out;
}

// The deepest overlap of two balls, or of a ball with the bowl.
float DeepestOverlap(b2World& world) {
  float deepest = 0;
  for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
    if (!c->IsTouching()) continue;
    b2WorldManifold m;
    c->GetWorldManifold(&m);
    for (int i = 0; i < c->GetManifold()->pointCount; ++i)
      deepest = std::max(deepest, -m.separations[i]);
  }
  return deepest;
}

// Balls pressed into each other in the air: one step with Box2D's own 40 position rounds, and
// one with its 3 and the other 37 continued on the circles, put every ball in the same place
// (Box2D's contact order is kept, so they agree up to rounding).
TEST(CirclePositionCorrection, ContinuesBox2DsOwnRoundsBetweenCircles) {
  struct Case {
    const char* name;
    std::vector<Ball> balls;
  };
  const Case cases[] = {
      {"a column sunk into itself", {{0, 4.5f, 0.5f}, {0, 5.1f, 0.5f}, {0, 5.7f, 0.5f}}},
      {"unequal balls in a knot",
       {{-1.2f, 5, 0.8f}, {0.3f, 5, 1.2f}, {1.9f, 5.4f, 0.7f}, {-0.4f, 6.4f, 0.6f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box2d = Bowl(c.balls);
    auto continued = Bowl(c.balls);
    box2d->Step(1.0f / 50, 8, 40);
    continued->Step(1.0f / 50, 8, 3);
    const float afterThree = DeepestOverlap(*continued);
    EXPECT_TRUE(ContinuePositionCorrection(*continued, 37));
    const std::vector<b2Vec2> want = Centres(*box2d);
    const std::vector<b2Vec2> got = Centres(*continued);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << "ball " << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << "ball " << i;
    }
    EXPECT_LT(DeepestOverlap(*continued), afterThree);
  }
}

// A column pressed into the floor: Box2D's time-of-impact pass, after its rounds, sets the lowest
// ball back on the floor; the continued rounds, after that pass, hold it there as well (what
// holds still pushes back harder), and leave the column no deeper in itself than Box2D does.
TEST(CirclePositionCorrection, KeepsTheFloorAsBox2DsTimeOfImpactPassDoes) {
  const std::vector<Ball> column{{0, 0.5f, 0.5f}, {0, 1.1f, 0.5f}, {0, 1.7f, 0.5f}};
  auto box2d = Bowl(column);
  auto continued = Bowl(column);
  box2d->Step(1.0f / 50, 8, 40);
  continued->Step(1.0f / 50, 8, 3);
  EXPECT_TRUE(ContinuePositionCorrection(*continued, 37));
  // Box2D lists bodies newest first: the lowest ball is the last.
  EXPECT_NEAR(Centres(*continued).back().y, Centres(*box2d).back().y, 0.005f);
  EXPECT_LE(DeepestOverlap(*continued), DeepestOverlap(*box2d));
}

// The continued rounds move only awake circles about their centre: a sleeping ball and a box
// keep their places, and so does a ball in the air touching only the box.
TEST(CirclePositionCorrection, MovesOnlyAwakeCircles) {
  auto world = Bowl({{0, 0.5f, 0.5f}, {0, 1.2f, 0.5f}, {-2, 4, 0.5f}});
  std::vector<b2Body*> balls;
  for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) balls.push_back(b);
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position = {-2, 4.8f};
  b2PolygonShape square;
  square.SetAsBox(0.5f, 0.5f);
  b2Body* box = world->CreateBody(&def);
  box->CreateFixture(&square, 1);
  world->Step(1.0f / 50, 8, 1);
  // Box2D lists bodies newest first: the ball beside the box is the first, the column's lower
  // ball the last.
  b2Body* besideBox = balls[0];
  b2Body* lower = balls[2];
  b2Body* upper = balls[1];
  lower->SetAwake(false);
  const b2Vec2 lowerAt = lower->GetPosition(), boxAt = box->GetPosition();
  const b2Vec2 besideAt = besideBox->GetPosition(), upperAt = upper->GetPosition();
  ASSERT_TRUE(ContinuePositionCorrection(*world, 20));
  EXPECT_EQ(lower->GetPosition(), lowerAt);
  EXPECT_EQ(box->GetPosition(), boxAt);
  EXPECT_EQ(besideBox->GetPosition(), besideAt);
  EXPECT_GT(upper->GetPosition().y, upperAt.y + 0.05f) << "pushed out of the sleeping ball";
  EXPECT_FALSE(ContinuePositionCorrection(*world, 0));
}

} // namespace

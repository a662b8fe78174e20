#include <box2d/box2d.h>
#include <gtest/gtest.h>

// The game replaces Box2D's profile timers with ones that read no clock. That works only while
// the library's own calls bind to the program's definitions; if a Box2D build stopped allowing
// it, the profile of a busy step would read its real times again, and this test says so.
TEST(Box2DTimersTest, ABusyStepLeavesTheProfileAtZero) {
  b2World world(b2Vec2(0, -9.81f));
  b2BodyDef floorDef;
  b2Body* floor = world.CreateBody(&floorDef);
  b2EdgeShape edge;
  edge.SetTwoSided(b2Vec2(-20, 0), b2Vec2(20, 0));
  floor->CreateFixture(&edge, 0);
  b2CircleShape ball;
  ball.m_radius = 0.5f;
  for (int i = 0; i < 200; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(-10.0f + static_cast<float>(i % 20), 0.5f + static_cast<float>(i / 20));
    world.CreateBody(&def)->CreateFixture(&ball, 1);
  }
  for (int i = 0; i < 60; ++i) world.Step(1.0f / 60, 8, 6);
  const b2Profile& p = world.GetProfile();
  EXPECT_EQ(p.step, 0.0f);
  EXPECT_EQ(p.collide, 0.0f);
  EXPECT_EQ(p.solve, 0.0f);
  EXPECT_EQ(p.solvePosition, 0.0f);
}

/*
 * Steps a bare Engine by hand-picked frame times and checks the path and the end of the
 * MoveToPosition and ScaleTo tweens. Each tick adds the frame's time to a clock, and the share of
 * the duration, capped at 1, sets the position or scale. A tween removes itself only on a tick
 * that begins with its clock already past the duration, so the end value is held for at least one
 * frame before the component goes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/MoveToPosition.h"
#include "game/ScaleTo.h"
#include "platform/engine/Engine.h"
#include "platform/render/SpriteRenderer.h"

namespace {

using game::MoveToPosition;
using game::ScaleTo;
using platform::Vector3;

TEST(MoveToPositionTest, FiveTenthsAtTwoTenthsAFrameGoesFortyEightyHundredThenLeaves) {
  platform::Engine engine;
  platform::GameObject& o = engine.CreateObject("Moved");
  o.AddComponent<ScaleTo>().duration = 100; // another component, kept throughout
  platform::GameObject& child = engine.CreateObject("Child");
  child.transform().SetParent(&o);
  o.transform().setPosition({7, 7, 3});
  auto& move = o.AddComponent<MoveToPosition>();
  move.starPosition = {0, 0};
  move.endPosition = {10, -5};
  move.duration = 0.5f;

  // The clock reads 0.2, 0.4 and 0.6 of a 0.5 s duration, which gives shares of 0.4, 0.8 and 1.2,
  // the last one capped at 1.
  const float expected[] = {0.4f, 0.8f, 1.0f};
  for (float share : expected) {
    engine.Frame(0.2f);
    Vector3 p = o.transform().position();
    EXPECT_NEAR(p.x, 10 * share, 1e-5f);
    EXPECT_NEAR(p.y, -5 * share, 1e-5f);
    EXPECT_EQ(p.z, 0); // flattened from the first tick on
    EXPECT_NE(o.GetComponent<MoveToPosition>(), nullptr);
  }
  o.transform().setPosition({1, 1, 0}); // the finishing tick writes the end point again
  engine.Frame(0.2f);
  EXPECT_EQ(o.transform().position(), Vector3(10, -5, 0));
  EXPECT_EQ(o.GetComponent<MoveToPosition>(), nullptr);
  // Only the tween leaves: the object, its other component and its child must all remain.
  EXPECT_FALSE(o.IsDestroyed());
  EXPECT_NE(o.GetComponent<ScaleTo>(), nullptr);
  EXPECT_EQ(child.transform().parent(), &o);
}

// Steps of 0.25 are exact in binary, so the clock really equals 0.5 after two frames. The third
// takes it to 0.75, past the duration, and the fourth removes the tween.
TEST(MoveToPositionTest, AClockLandingOnTheDurationGivesOneMoreTickHeldAtTheEnd) {
  platform::Engine engine;
  platform::GameObject& o = engine.CreateObject("Moved");
  auto& move = o.AddComponent<MoveToPosition>();
  move.endPosition = {4, 0};
  move.duration = 0.5f;
  engine.Frame(0.25f);
  EXPECT_FLOAT_EQ(o.transform().position().x, 2);
  engine.Frame(0.25f); // clock at exactly the duration: not past it yet
  EXPECT_FLOAT_EQ(o.transform().position().x, 4);
  engine.Frame(0.25f);
  EXPECT_NE(o.GetComponent<MoveToPosition>(), nullptr);
  engine.Frame(0.25f);
  EXPECT_EQ(o.GetComponent<MoveToPosition>(), nullptr);
}

TEST(ScaleToTest, ShowsTheStartScaleFirstThenGrowsToTheEndAndLeaves) {
  platform::Engine engine;
  platform::GameObject& o = engine.CreateObject("Grown");
  o.transform().setLocalScale({3, 3, 3});
  auto& grow = o.AddComponent<ScaleTo>();
  grow.starScale = {0.5f, 0.5f, 1};
  grow.endScale = {1, 1, 1};
  grow.duration = 0.5f;
  engine.Frame(0); // a frame that takes no time: only the start-up shows
  EXPECT_EQ(o.transform().localScale(), Vector3(0.5f, 0.5f, 1));
  engine.Frame(0.2f);
  // 0.2 s of 0.5 s is a share of 0.4, and 0.5 + 0.4 * 0.5 = 0.7.
  EXPECT_NEAR(o.transform().localScale().x, 0.7f, 1e-5f);
  engine.Frame(0.2f);
  engine.Frame(0.2f);
  EXPECT_NEAR(o.transform().localScale().x, 1.0f, 1e-6f);
  EXPECT_NE(o.GetComponent<ScaleTo>(), nullptr);
  engine.Frame(0.2f);
  EXPECT_EQ(o.transform().localScale(), Vector3(1, 1, 1));
  EXPECT_EQ(o.GetComponent<ScaleTo>(), nullptr);
}

TEST(ScaleToTest, WithOvershootItPopsPastTheEndThenSettlesOnItAndLeaves) {
  platform::Engine engine;
  platform::GameObject& o = engine.CreateObject("Popped");
  auto& pop = o.AddComponent<ScaleTo>();
  pop.starScale = {0.6f, 0.6f, 1};
  pop.endScale = {1, 1, 1};
  pop.duration = 0.2f;
  // Zero, as in the linear test above, gives plain growth. With 3 the curve reaches 1.25 half way,
  // so the scale peaks at 0.6 + 0.4 * 1.25 = 1.1.
  pop.overshoot = 3;
  engine.Frame(0);
  EXPECT_EQ(o.transform().localScale(), Vector3(0.6f, 0.6f, 1));
  float largest = 0;
  int ticks = 0;
  // The limit of 100 ticks ends the loop if the tween never leaves; the tick count checked below
  // then fails.
  while (o.GetComponent<ScaleTo>() && ticks < 100) {
    engine.Frame(0.01f);
    ++ticks;
    largest = std::max(largest, o.transform().localScale().x);
    EXPECT_FLOAT_EQ(o.transform().localScale().z, 1); // z stays where both ends put it
  }
  // Half way the curve is at 1.25 of the change: 10 % past the end size.
  EXPECT_NEAR(largest, 1.1f, 1e-3f);
  EXPECT_EQ(o.transform().localScale(), Vector3(1, 1, 1));
  // Twenty ticks of 0.01 s fill the duration. Two more allow for rounding in the summed clock and
  // for the tick that removes the tween.
  EXPECT_LE(ticks, 22); // the same timing as the linear growth
}

// The merge's pop: the picture passes its size while the object, and so its collider, grows
// straight to it and never beyond.
TEST(ScaleToTest, APictureOnlyPopLeavesTheObjectsScaleLinearAndEndsAtTheDrawnSize) {
  platform::Engine engine;
  platform::GameObject& o = engine.CreateObject("Popped");
  auto& picture = o.AddComponent<platform::SpriteRenderer>();
  auto& pop = o.AddComponent<ScaleTo>();
  pop.starScale = {0.6f, 0.6f, 1};
  pop.endScale = {1, 1, 1};
  pop.duration = 0.2f;
  pop.overshoot = 3;
  pop.popPictureOnly = true;
  engine.Frame(0);
  float largestDrawn = 0, largestObject = 0;
  int ticks = 0;
  while (o.GetComponent<ScaleTo>() && ticks < 100) {
    engine.Frame(0.01f);
    ++ticks;
    largestObject = std::max(largestObject, o.transform().localScale().x);
    // What the player sees is the object's scale times the picture's own factor, so the peak must
    // appear in this product while the object's scale stays at 1 or below.
    largestDrawn = std::max(largestDrawn, o.transform().localScale().x * picture.drawScale);
  }
  EXPECT_LE(largestObject, 1.0f);
  EXPECT_NEAR(largestDrawn, 1.1f, 1e-3f);
  EXPECT_EQ(o.transform().localScale(), Vector3(1, 1, 1));
  // The factor has to return to exactly 1, or the picture would keep a wrong size after the tween
  // is gone.
  EXPECT_EQ(picture.drawScale, 1.0f);
}

TEST(TweensTimeScaleTest, StandStillWhileTheTimeScaleIsZero) {
  platform::Engine engine;
  platform::GameObject& o = engine.CreateObject("Moved");
  auto& move = o.AddComponent<MoveToPosition>();
  move.endPosition = {4, 0};
  move.duration = 0.5f;
  engine.timeScale = 0;
  // Ten frames of 0.2 s are four times the duration, so a tween that used unscaled time would have
  // finished and left.
  for (int i = 0; i < 10; ++i) engine.Frame(0.2f);
  EXPECT_EQ(o.transform().position().x, 0);
  EXPECT_NE(o.GetComponent<MoveToPosition>(), nullptr);
}

} // namespace

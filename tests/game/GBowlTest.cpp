/*
 * Checks how the bowl lays itself out from the camera's view: its corners drive the named heights,
 * the death zone, the edge collider and the floor. The first test sets the camera by hand and
 * calls the resize directly, then compares with fixed numbers. The last one changes the screen
 * size instead and lets a frame run, so the bowl has to notice by itself. The clamp test works in
 * the fixture's default view and reads the corners back from the bowl.
 */
#include <gtest/gtest.h>

#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "platform/physics2d/EdgeCollider2D.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "support/GameSceneFixture.h"

namespace {

using platform::Vector2;
using testsupport::GameSceneFixture;

TEST(GBowlTest, FitsWallsFloorAndHeightsToATenBySeventeenPointSevenEightView) {
  GameSceneFixture f; // 1080 x 1920
  platform::Camera::main()->orthographicSize = 8.89f;
  game::GBowl& bowl = f.bowl();
  bowl.EdegBowlResize();
  // 17.78 * 1080 / 1920 is 10.00125, not 10, hence the looser tolerance here and on the corners'
  // x.
  EXPECT_NEAR(bowl.width(), 10, 2e-3);
  EXPECT_NEAR(bowl.height(), 17.78, 1e-4);
  EXPECT_NEAR(bowl._Left_down.x, -5, 1e-3);
  EXPECT_NEAR(bowl._Left_down.y, -8.89, 1e-4);
  EXPECT_NEAR(bowl._right_up.x, 5, 1e-3);
  EXPECT_NEAR(bowl._right_up.y, 8.89, 1e-4);
  EXPECT_NEAR(bowl.nextFruitPos().y, 7.6454, 1e-4);
  // Heights count up from the bottom edge: -8.89 + 0.875 * 17.78 = 6.6675, and 0.95 in place of
  // 0.875 gives 8.001.
  EXPECT_NEAR(bowl.headBowl().y, 6.6675, 1e-4);
  EXPECT_NEAR(bowl.headBowlx2().y, 8.001, 1e-4);
  EXPECT_NEAR(bowl.dangerHeight(), 3.556, 1e-4);
  for (Vector2 p : {bowl.nextFruitPos(), bowl.headBowl(), bowl.headBowlx2()})
    EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(f.zone().transform().position().y, 6.6675, 1e-4);

  // Down the left edge, along the bottom, up the right edge.
  const auto& points = bowl.gameObject().GetComponent<platform::EdgeCollider2D>()->points();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0], bowl._Left_up);
  EXPECT_EQ(points[1], bowl._Left_down);
  EXPECT_EQ(points[2], bowl._right_down);
  EXPECT_EQ(points[3], bowl._right_up);
  // Collider points and world corners share coordinates only while the bowl sits at the origin
  // unscaled.
  EXPECT_EQ(bowl.transform().position(), platform::Vector3(0, 0, 0));

  // The floor spans the width and stands on the bottom edge.
  platform::GameObject& floor = *bowl.floor;
  const float k = floor.transform().localScale().x;
  EXPECT_NEAR(10 * k, bowl.width(), 1e-4); // its sprite is 10 units wide
  EXPECT_NEAR(floor.transform().position().x, 0, 1e-4);
  // 1.2 units tall, or taller where the HUD row standing on it reaches higher.
  const float ky = floor.transform().localScale().y;
  EXPECT_GE(ky, k);
  // Half of 1.2 is 0.6, so at a scale of 1 the centre lies at -8.29.
  EXPECT_NEAR(floor.transform().position().y, -8.89f + 0.6f * ky, 1e-4);
}

TEST(GBowlTest, ClampsIntoTheBowlWithTheUpperBoundWinningWhenTheyCross) {
  GameSceneFixture f;
  const game::GBowl& bowl = f.bowl();
  const float left = bowl._Left_down.x, right = bowl._right_down.x;
  const float bottom = bowl._Left_down.y, top = bowl._Left_up.y;
  EXPECT_EQ(bowl.ClampInBowl({-100, -100}, 0.5f), Vector2(left + 0.5f, bottom + 0.5f));
  EXPECT_EQ(bowl.ClampInBowl({100, 100}, 0.5f), Vector2(right - 0.5f, top - 0.5f));
  EXPECT_EQ(bowl.ClampInBowl({1, 2}, 0.5f), Vector2(1, 2));
  // In a bowl 10 wide the bounds cross: left + 50 is 45 and right - 50 is -45. The lower bound
  // lifts -100 to 45, then the upper one brings it down to -45.
  EXPECT_EQ(bowl.ClampInBowl({-100, 0}, 50).x, right - 50); // wider than the bowl
}

TEST(GBowlTest, ANewScreenSizeRefitsEverythingOnTheNextFrame) {
  GameSceneFixture f;
  game::GBowl& bowl = f.bowl();
  const float height = bowl.height();
  platform::Screen::SetSize(1080, 2160);
  f.Frames(1);
  EXPECT_NEAR(bowl.height(), height, 1e-4); // the camera keeps its height
  // Half as wide as high now, so the width shrinks to half the unchanged height.
  EXPECT_NEAR(bowl.width(), height * 1080 / 2160, 1e-4);
  const auto& points = bowl.gameObject().GetComponent<platform::EdgeCollider2D>()->points();
  EXPECT_NEAR(points[2].x, bowl.width() / 2, 1e-4);
  EXPECT_NEAR(bowl.floor->transform().localScale().x, bowl.width() / 10, 1e-4);
}

} // namespace

/*
 * Checks how a camera converts between viewport fractions, screen pixels and world units, and
 * which camera counts as the main one. Each test builds cameras through the fixture's engine on a
 * 1080 by 1920 screen, then compares conversions with worked-out coordinates. The screen size is
 * static state shared by all tests, so it is set again before each one.
 */
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"

using namespace platform;

namespace {

void ExpectVec(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class CameraTest : public ::testing::Test {
protected:
  void SetUp() override { Screen::SetSize(1080, 1920); }
  Camera& MakeCamera(Vector3 position = {0, 0, 0}) {
    auto& o = engine.CreateObject("Main Camera");
    o.transform().setPosition(position);
    auto& cam = o.AddComponent<Camera>();
    // 10 units across on a 9:16 screen.
    cam.orthographicSize = 5.0f * 1920 / 1080;
    return cam;
  }
  Engine engine;
};

} // namespace

TEST_F(CameraTest, ViewportAndScreenPointsMapToTheVisibleWorld) {
  Camera& cam = MakeCamera();
  EXPECT_NEAR(cam.aspect(), 0.5625f, 1e-6f);
  struct Case {
    Vector3 viewport, screen, world;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {-5, -8.8889f, 0}},
      {{1, 1, 0}, {1080, 1920, 0}, {5, 8.8889f, 0}},
      {{0, 1, 0}, {0, 1920, 0}, {-5, 8.8889f, 0}},
      {{1, 0, 0}, {1080, 0, 0}, {5, -8.8889f, 0}},
      {{0.5f, 0.5f, 0}, {540, 960, 0}, {0, 0, 0}},
      {{0.25f, 0.75f, 2}, {270, 1440, 2}, {-2.5f, 4.4444f, 2}},
  };
  for (const auto& c : cases) {
    ExpectVec(cam.ViewportToWorldPoint(c.viewport), c.world);
    ExpectVec(cam.ScreenToWorldPoint(c.screen), c.world);
    // One unit is 108 pixels here, so rounding 4.44444 to 4.4444 in the table already costs about
    // 0.005 pixels, more than the default tolerance allows.
    ExpectVec(cam.WorldToScreenPoint(c.world), c.screen, 0.05f);
    ExpectVec(cam.WorldToViewportPoint(c.world), c.viewport);
  }
}

TEST_F(CameraTest, FollowsItsPositionAndTheScreenSize) {
  Camera& cam = MakeCamera({3, -2, -10});
  // The z of a viewport point is the distance from the camera: -10 + 10 gives world z 0.
  ExpectVec(cam.ViewportToWorldPoint({0, 0, 10}), {-2, -10.8889f, 0});
  ExpectVec(cam.WorldToScreenPoint({3, -2, 0}), {540, 960, 10}, 0.05f);

  // The right edge at mid-height is half a width from the centre: 3 + 5 = 8, with y staying at -2.
  // The ray starts on the near plane, not at the camera.
  Ray ray = cam.ScreenPointToRay({1080, 960, 0});
  ExpectVec(ray.origin, {8, -2, -10 + cam.nearClipPlane});
  ExpectVec(ray.direction, {0, 0, 1});
  ExpectVec(ray.GetPoint(10), {8, -2, cam.nearClipPlane});

  // A landscape window: the height stays, the width grows.
  Screen::SetSize(1920, 1080);
  ExpectVec(cam.ViewportToWorldPoint({1, 1, 0}), {3 + 8.8889f * 16 / 9, -2 + 8.8889f, -10});
}

TEST_F(CameraTest, MainIsTheTaggedCameraElseTheFirstEnabledOne) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera& first = MakeCamera();
  Camera& second = MakeCamera();
  EXPECT_EQ(Camera::main(), &first);

  first.setEnabled(false);
  EXPECT_EQ(Camera::main(), &second);
  first.setEnabled(true);
  // An enabled camera on an inactive object must be passed over too.
  first.gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(), &second);
  first.gameObject().SetActive(true);

  Camera& tagged = MakeCamera();
  tagged.setTaggedMain(true);
  EXPECT_EQ(Camera::main(), &tagged);

  // The destroyed camera must drop out at once, or main would return a dangling pointer.
  engine.DestroyImmediate(tagged.gameObject());
  EXPECT_EQ(Camera::main(), &first);
}

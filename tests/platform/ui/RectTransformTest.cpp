#include <gtest/gtest.h>

#include <cmath>

#include "UiTestScene.h"

using namespace platform;

namespace {

void ExpectRect(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.width, expected.width, 1e-3f);
  EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

TEST(CanvasTest, ScaleFactorFollowsTheScreenFromTheReferenceResolution) {
  struct Case {
    Vector2 screen;
    float match;
    float expected;
  };
  const Case cases[] = {
      {{1080, 1920}, 0, 1},
      {{540, 960}, 0, 0.5f},
      {{540, 960}, 1, 0.5f},
      {{1440, 1920}, 0, 4.0f / 3}, // wider: width decides
      {{1440, 1920}, 1, 1},        // height decides
      {{2160, 960}, 0.5f, 1},      // twice as wide, half as tall
      {{2160, 1920}, 0.5f, std::sqrt(2.0f)},
      {{0, 0}, 0, 1.0f / 1080}, // a vanished window still gives a usable scale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " match " << c.match);
    EXPECT_NEAR(Canvas::ScaleFactorFor(c.screen, {1080, 1920}, c.match), c.expected, 1e-5f);
  }
  EXPECT_EQ(Canvas::ScaleFactorFor({500, 500}, {0, 0}, 0), 1);
}

// The same layout on the reference screen and on smaller ones: anchors keep the elements at
// their edges, and sizes scale with the canvas.
TEST(RectTransformTest, AnchorsPivotAndSizeGiveTheScreenRectAtEveryScreenSize) {
  struct Case {
    int width, height;
    float scale;
  };
  for (Case screen : {Case{1080, 1920, 1}, Case{720, 1280, 2.0f / 3}, Case{540, 960, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height);
    uitest::UiScene scene(screen.width, screen.height);
    auto& canvas = scene.MakeCanvas();
    const float s = screen.scale, W = static_cast<float>(screen.width),
                H = static_cast<float>(screen.height);

    auto& topLeft = scene.Element(canvas, "topLeft", {0, 1}, {0, 1}, {200, 100}, {20, -30});
    topLeft.GetComponent<RectTransform>()->pivot = {0, 1};
    ExpectRect(topLeft.GetComponent<RectTransform>()->GetScreenRect(),
               {20 * s, H - 130 * s, 200 * s, 100 * s});

    // Stretched across the bottom half, 50 units in from each side.
    auto& band = scene.Element(canvas, "band", {0, 0}, {1, 0.5f}, {-100, 0});
    auto& bandRect = *band.GetComponent<RectTransform>();
    ExpectRect(bandRect.GetScreenRect(), {50 * s, 0, W - 100 * s, H / 2});
    EXPECT_NEAR(bandRect.rect().width, W / s - 100, 1e-3f);
    EXPECT_NEAR(bandRect.rect().x, -(W / s - 100) / 2, 1e-3f);

    // A child of the band, centred, then moved right and up.
    auto& badge = scene.Element(band, "badge", {0.5f, 0.5f}, {0.5f, 0.5f}, {40, 40}, {100, 10});
    ExpectRect(badge.GetComponent<RectTransform>()->GetScreenRect(),
               {W / 2 + 80 * s, H / 4 - 10 * s, 40 * s, 40 * s});

    // The local position is the pivot relative to the parent's pivot, in canvas units.
    Vector3 local = badge.transform().localPosition();
    EXPECT_NEAR(local.x, 100, 1e-3f);
    EXPECT_NEAR(local.y, 10, 1e-3f);

    auto& corner = scene.Element(canvas, "corner", {1, 0}, {1, 0}, {60, 60}, {-40, 40});
    ExpectRect(corner.GetComponent<RectTransform>()->GetScreenRect(),
               {W - 70 * s, 10 * s, 60 * s, 60 * s});
  }
}

TEST(RectTransformTest, MatchingTheHeightOnAWideScreen) {
  uitest::UiScene scene(1920, 1080);
  auto& canvas = scene.MakeCanvas({1080, 1920}, 1);
  const float s = 1080.0f / 1920;
  auto& bar = scene.Element(canvas, "bar", {0.5f, 1}, {0.5f, 1}, {800, 80}, {0, -100});
  ExpectRect(bar.GetComponent<RectTransform>()->GetScreenRect(),
             {960 - 400 * s, 1080 - 140 * s, 800 * s, 80 * s});
  EXPECT_NEAR(canvas.GetComponent<RectTransform>()->rect().width, 1920 / s, 1e-2f);
}

TEST(RectTransformTest, MovingTheTransformMovesTheElementAndSurvivesAResize) {
  uitest::UiScene scene;
  auto& canvas = scene.MakeCanvas();
  auto& bar = scene.Element(canvas, "bar", {0.5f, 0.5f}, {0.5f, 0.5f}, {600, 40});
  auto& marker = scene.Element(bar, "marker", {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 60});
  auto& markerRect = *marker.GetComponent<RectTransform>();
  scene.Frame();

  // Code writes the local position, as a score bar places its markers (origin: the bar's centre).
  marker.transform().setLocalPosition({0.3f * 600, 5, 0});
  ExpectRect(markerRect.GetScreenRect(), {540 + 180 - 5, 960 + 5 - 30, 10, 60});
  EXPECT_EQ(markerRect.anchoredPosition, (Vector2{180, 5}));

  // After a resize the element keeps its place relative to its anchors.
  Screen::SetSize(540, 960);
  scene.Frame();
  ExpectRect(markerRect.GetScreenRect(), {270 + 90 - 2.5f, 480 + 2.5f - 15, 5, 30});
  EXPECT_NEAR(marker.transform().localPosition().x, 180, 1e-4f);

  // A write of the anchored position wins over the transform's stale value.
  markerRect.anchoredPosition = {-300, 0};
  scene.Frame();
  EXPECT_NEAR(marker.transform().localPosition().x, -300, 1e-4f);
  EXPECT_NEAR(markerRect.GetScreenRect().center().x, 270 - 150, 1e-3f);

  // Scaling the element grows its rectangle about its pivot.
  marker.transform().setLocalScale({2, 2, 1});
  ExpectRect(markerRect.GetScreenRect(), {120 - 5, 480 - 30, 10, 60});
}

TEST(RectTransformTest, AnElementOutsideACanvasUsesItsOwnSize) {
  uitest::UiScene scene;
  auto& loose = scene.engine.CreateObject("loose");
  auto& rt = RectTransform::Get(loose);
  EXPECT_EQ(&RectTransform::Get(loose), &rt); // no second one
  rt.sizeDelta = {30, 20};
  loose.transform().setPosition({100, 100, 0});
  ExpectRect(rt.GetScreenRect(), {85, 90, 30, 20});
}

} // namespace

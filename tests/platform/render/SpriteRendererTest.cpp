/*
 * Checks the world-space box of a sprite renderer under different transforms, and that a headless
 * render module sets the screen size yet draws nothing. The first test reuses one object and swaps
 * its sprite and transform for each case. The second runs whole engine frames and then reads the
 * captured log.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/engine/Engine.h"
#include "platform/render/RenderModule.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "support/LogCapture.h"

using namespace platform;

namespace {

// A 200 × 100 pixel sprite: 2 × 1 units at 100 pixels per unit.
std::shared_ptr<Sprite> WideSprite(Vector2 pivot = {0.5f, 0.5f}) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 200, 100, 32, SDL_PIXELFORMAT_RGBA32);
  auto texture = Texture::FromSurface(s, "wide");
  return Sprite::Create(texture, {0, 0, 200, 100}, pivot, 100);
}

} // namespace

TEST(SpriteRendererTest, WorldBoundsApplyScaleRotationAndPivotAtThePosition) {
  Engine engine;
  auto& o = engine.CreateObject("fruit");
  auto& r = o.AddComponent<SpriteRenderer>();
  // Without a sprite the box has no size, and asking for it is still allowed.
  EXPECT_EQ(r.bounds().size, (Vector3{0, 0, 0}));
  EXPECT_EQ(r.color, Color::white());

  // In the last case the pivot is the middle of the left edge, so the unturned centre lies at (1,
  // 0). A quarter turn moves it to (0, 1) and swaps the 2 by 1 size to 1 by 2. A negative scale
  // must still give a positive size: -2 times 2 units is 4 wide.
  struct Case {
    Vector2 pivot;
    Vector3 position, scale;
    float rotation;
    Vector3 center, size;
  } cases[] = {
      {{0.5f, 0.5f}, {1, 2, 0}, {1, 1, 1}, 0, {1, 2, 0}, {2, 1, 0}},
      {{0.5f, 0.5f}, {1, 2, 0}, {0.6f, 0.6f, 1}, 0, {1, 2, 0}, {1.2f, 0.6f, 0}},
      {{0.5f, 0.5f}, {0, 0, 0}, {-2, 3, 1}, 0, {0, 0, 0}, {4, 3, 0}},
      {{0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}, 90, {0, 0, 0}, {1, 2, 0}},
      {{0, 0}, {1, 1, 0}, {2, 2, 1}, 0, {3, 2, 0}, {4, 2, 0}},
      {{0, 0.5f}, {0, 0, 0}, {1, 1, 1}, 90, {0, 1, 0}, {1, 2, 0}},
  };
  for (const auto& c : cases) {
    r.sprite = WideSprite(c.pivot);
    o.transform().setPosition(c.position);
    o.transform().setLocalScale(c.scale);
    o.transform().setRotation(c.rotation);
    Bounds b = r.bounds();
    EXPECT_NEAR(b.center.x, c.center.x, 1e-5f);
    EXPECT_NEAR(b.center.y, c.center.y, 1e-5f);
    EXPECT_NEAR(b.size.x, c.size.x, 1e-5f);
    EXPECT_NEAR(b.size.y, c.size.y, 1e-5f);
  }
}

TEST(RenderModuleHeadlessTest, SetsTheScreenSizeAndDrawsNothing) {
  // Declared outside the block so that it outlives the engine and also catches what is logged
  // while the engine is destroyed.
  testsupport::LogCapture log;
  {
    Engine engine;
    RenderOptions options;
    options.headless = true;
    options.width = 1080;
    options.height = 1920;
    options.screenshotPath = "/nonexistent-folder/shot.png";
    auto& render = engine.AddModule<RenderModule>(options);
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(render.window(), nullptr);

    bool overlayCalled = false;
    render.AddOverlay([&](Renderer2D&) { overlayCalled = true; });
    auto& o = engine.CreateObject("fruit");
    o.AddComponent<SpriteRenderer>().sprite = WideSprite();
    for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60);
    EXPECT_FALSE(overlayCalled);
    EXPECT_EQ(render.framesDrawn(), 0);
    EXPECT_THROW(render.SaveScreenshot("/tmp/never.png"), std::runtime_error);
  }
  EXPECT_TRUE(log.Contains("No screenshot written"));
  // The screen size outlives the engine, so a different size is left for whatever runs next in
  // this process.
  Screen::SetSize(540, 960);
}

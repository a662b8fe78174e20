#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/render/FrameDamage.h"
#include "platform/render/Renderer2D.h"
#include "platform/render/Texture.h"

using namespace platform;

namespace {

constexpr int kW = 320, kH = 480;

std::shared_ptr<Texture> Picture(int w, int h, int seed, bool opaque) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + 4 * x;
      p[0] = static_cast<Uint8>(255 * x / w + seed * 40);
      p[1] = static_cast<Uint8>(255 * y / h + seed * 90);
      p[2] = static_cast<Uint8>((x * 7 + y * 3 + seed) % 256);
      // A round, soft-edged fruit, or a full opaque block.
      const int dx = 2 * x - w, dy = 2 * y - h;
      const bool inside = dx * dx + dy * dy < w * h;
      p[3] = opaque ? 255 : inside ? static_cast<Uint8>(160 + 95 * x / w) : 0;
    }
  return Texture::FromSurface(s);
}

// One thing on the screen and how it moves from frame to frame.
struct Thing {
  int picture;
  float x, y, size, rotation;
  float alpha = 1;
  bool shown = true;
};

// The same scene drawn on two software renderers into surfaces they know (as a window's), one
// redrawing only what changed and one the whole frame each time; their surfaces must match pixel
// for pixel after every frame.
class KeptFrameTest : public ::testing::Test {
protected:
  struct Side {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    std::vector<std::shared_ptr<Texture>> pictures;
    std::unique_ptr<Renderer2D> renderer;
    Side() {
      renderer = std::make_unique<Renderer2D>(SDL_CreateSoftwareRenderer(surface));
      // Each renderer its own pictures: a picture drawn by another renderer is uploaded again.
      for (int i = 0; i < 4; ++i) pictures.push_back(Picture(24 + 13 * i, 24 + 13 * i, i, false));
      pictures.push_back(Picture(kW, kH, 9, true)); // the background
      pictures.push_back(Picture(40, 16, 5, true));
    }
    ~Side() {
      pictures.clear();
      renderer.reset();
      SDL_FreeSurface(surface);
    }
  };

  // Draws one frame; returns the rectangles drawn.
  std::vector<SDL_Rect> Draw(Side& side, bool onlyChanges, const std::vector<Thing>& things,
                             int score) {
    Renderer2D& r = *side.renderer;
    r.DrawInto(side.surface);
    r.BeginFrame(onlyChanges);
    r.Clear({0.1f, 0.2f, 0.3f, 1});
    Texture& back = *side.pictures[4];
    r.DrawTexture(back, {0, 0, float(kW), float(kH)}, {0, 0, float(kW), float(kH)});
    for (const Thing& t : things) {
      if (!t.shown) continue;
      Texture& p = *side.pictures[size_t(t.picture)];
      r.DrawTexture(p, {0, 0, float(p.width()), float(p.height())}, {t.x, t.y, t.size, t.size},
                    {1, 1, 1, t.alpha}, t.rotation);
    }
    // A bar under a clip, as the UI draws, and a see-through panel whose width follows the score.
    r.SetClip(Rect{10, 440, 150, 30});
    r.FillRect({0, 445, float(20 + score % 200), 20}, {0.9f, 0.5f, 0.1f, 0.7f});
    r.SetClip(std::nullopt);
    Texture& label = *side.pictures[5];
    r.DrawTexture(label, {0, 0, 40, 16}, {float(200 + score % 50), 450, 40, 16});
    std::vector<SDL_Rect> drawn = r.FinishFrame();
    r.EndFrame();
    return drawn;
  }

  static bool SamePixels(const Side& a, const Side& b) {
    const auto* p = static_cast<const Uint32*>(a.surface->pixels);
    const auto* q = static_cast<const Uint32*>(b.surface->pixels);
    return std::equal(p, p + kW * kH, q);
  }

  static int64_t Area(const std::vector<SDL_Rect>& rects) {
    int64_t area = 0;
    for (const SDL_Rect& r : rects) area += int64_t{r.w} * r.h;
    return area;
  }

  Side kept, whole;
};

TEST_F(KeptFrameTest, FramesDrawnInPartsMatchWholeFramesPixelForPixel) {
  std::mt19937 random(42);
  auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(random) < p; };
  auto between = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  std::vector<Thing> things;
  for (int i = 0; i < 40; ++i)
    things.push_back({i % 4, between(-20, kW), between(-20, kH), between(20, 70), 0});
  int score = 0;
  int partial = 0;
  for (int frame = 0; frame < 150; ++frame) {
    for (Thing& t : things) {
      // Most things lie still; some move by fractions of a pixel, turn, grow every frame (a
      // merge's growth, drawn scaled), fade, or come and go.
      if (chance(0.08)) t.x += between(-3, 3), t.y += between(-3, 3);
      if (chance(0.05)) t.rotation += between(-20, 20);
      if (chance(0.03)) t.size += between(-2, 2);
      if (chance(0.02)) t.alpha = chance(0.5) ? 1 : between(0.2f, 0.9f);
      if (chance(0.01)) t.shown = !t.shown;
    }
    if (chance(0.02)) std::swap(things[3], things[4]); // drawn in another order
    if (chance(0.1)) ++score;
    Draw(kept, true, things, score);
    whole.renderer->RedrawWhole();
    Draw(whole, true, things, score);
    ASSERT_TRUE(whole.renderer->drewWhole());
    ASSERT_TRUE(SamePixels(kept, whole)) << "frame " << frame;
    if (!kept.renderer->drewWhole()) ++partial;
  }
  // Drawn in parts on most frames: the first frame is whole.
  EXPECT_GT(partial, 120);
}

TEST_F(KeptFrameTest, AFrameLikeTheOneBeforeDrawsNothingAndASmallMoveLittle) {
  std::vector<Thing> things{{0, 50, 60, 40, 0}, {1, 150, 200, 50, 30}, {2, 100, 300, 60, 0}};
  EXPECT_TRUE(Draw(kept, true, things, 0).size() == 1 && kept.renderer->drewWhole());
  // The second frame draws the pictures from their copies scaled once (see Renderer2D): they
  // change there; from the third on, nothing does.
  Draw(kept, true, things, 0);
  EXPECT_TRUE(Draw(kept, true, things, 0).empty());
  EXPECT_FALSE(kept.renderer->drewWhole());

  // Trembling by a twentieth of a degree moves its rim by less than a pixel: nothing to draw.
  things[1].rotation += 0.05f;
  EXPECT_TRUE(Draw(kept, true, things, 0).empty());

  things[1].x += 0.4f;
  things[1].rotation += 2;
  std::vector<SDL_Rect> moved = Draw(kept, true, things, 0);
  ASSERT_FALSE(moved.empty());
  // Its place before and after, turned: well under a tenth of the screen.
  EXPECT_LT(Area(moved), kW * kH / 10);

  // The screen lost what it showed: all of it again.
  kept.renderer->RedrawWhole();
  Draw(kept, true, things, 0);
  EXPECT_TRUE(kept.renderer->drewWhole());

  // Not asked to keep: whole, always.
  Draw(kept, false, things, 0);
  EXPECT_TRUE(kept.renderer->drewWhole());
}

// The lists alone: when they cannot vouch for the screen, the whole of it.
TEST(FrameDamage, WholeScreenWhenTheListsCannotVouchForIt) {
  auto clear = [] {
    DrawOp op;
    op.kind = DrawOp::Kind::Clear;
    op.destination = {0, 0, 100, 100};
    op.blend = SDL_BLENDMODE_NONE;
    op.Place(100, 100, 0, 0);
    return op;
  };
  auto fill = [](float x) {
    DrawOp op;
    op.destination = {x, 10, 10, 10};
    op.Place(100, 100, 0, 0);
    return op;
  };
  FrameDamage damage;
  std::vector<DrawOp> frame{clear(), fill(10)};
  EXPECT_TRUE(damage.Next(frame, 100, 100).size() == 1 && damage.whole()); // the first frame
  damage.Remember(frame);

  frame = {clear(), fill(12)};
  const std::vector<SDL_Rect> moved = damage.Next(frame, 100, 100);
  EXPECT_FALSE(damage.whole());
  ASSERT_EQ(moved.size(), 1u); // where it was and where it is, one rectangle
  EXPECT_LE(moved[0].w * moved[0].h, 20 * 20);
  damage.Remember(frame);

  frame = {clear(), fill(12)};
  EXPECT_TRUE(damage.Next(frame, 120, 100).size() == 1 && damage.whole()); // another size
  damage.Remember(frame);

  frame = {fill(12)}; // nothing covers the screen first
  EXPECT_TRUE(damage.Next(frame, 120, 100).size() == 1 && damage.whole());
  damage.Remember(frame);

  auto big = [](float x) {
    DrawOp op;
    op.destination = {x, 5, 80, 80};
    op.Place(100, 100, 0, 0);
    return op;
  };
  frame = {clear(), big(5)};
  damage.Next(frame, 100, 100);
  damage.Remember(frame);
  frame = {clear(), big(5.5f)}; // most of the screen: cheaper whole
  EXPECT_TRUE(damage.Next(frame, 100, 100).size() == 1 && damage.whole());
}

} // namespace

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/render/Renderer2D.h"
#include "platform/render/Texture.h"

using namespace platform;

namespace {

constexpr int kW = 160, kH = 120;

// SDL's software renderer drawing into a surface in memory: the renderer a machine without a
// GPU draws the window with, without the window.
class Renderer2DTest : public ::testing::Test {
protected:
  ~Renderer2DTest() override {
    renderer_.reset();
    SDL_FreeSurface(target_);
  }

  // A gradient, so that any scaling difference shows; alpha falls across it unless opaque.
  static std::shared_ptr<Texture> Gradient(int w, int h, bool opaque) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + 4 * x;
        p[0] = static_cast<Uint8>(255 * x / w);
        p[1] = static_cast<Uint8>(255 * y / h);
        p[2] = static_cast<Uint8>((x * 7 + y * 3) % 256);
        p[3] = opaque ? 255 : static_cast<Uint8>(64 + 191 * x / w);
      }
    return Texture::FromSurface(s);
  }

  std::vector<Uint32> Frame(Texture& texture, Rect dst, float rotation = 0,
                            Color tint = Color::white()) {
    renderer_->Clear({0.2f, 0.4f, 0.6f, 1});
    renderer_->DrawTexture(texture, {0, 0, float(texture.width()), float(texture.height())}, dst,
                           tint, rotation);
    SDL_RenderPresent(renderer_->sdl());
    renderer_->EndFrame();
    const auto* px = static_cast<const Uint32*>(target_->pixels);
    return {px, px + kW * kH};
  }

  // The largest difference of any channel between two frames.
  static int MaxDifference(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8)
        worst =
            std::max(worst, std::abs(int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff)));
    return worst;
  }

  Uint32 PixelAt(const std::vector<Uint32>& frame, int x, int yUp) const {
    return frame[size_t(kH - 1 - yUp) * kW + size_t(x)];
  }

  SDL_Surface* target_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  std::unique_ptr<Renderer2D> renderer_ =
      std::make_unique<Renderer2D>(SDL_CreateSoftwareRenderer(target_));
};

struct ScaleCase {
  int textureW, textureH;
  Rect dst;
  float rotation;
  bool opaque;
};

class Renderer2DScaleTest : public Renderer2DTest,
                            public ::testing::WithParamInterface<ScaleCase> {};

// The first frame scales as it draws; from the second on a copy scaled once is drawn instead,
// and it must look the same.
TEST_P(Renderer2DScaleTest, APictureHeldAtOneSizeIsScaledOnceAndLooksTheSame) {
  const ScaleCase c = GetParam();
  ASSERT_TRUE(renderer_->software());
  auto texture = Gradient(c.textureW, c.textureH, c.opaque);
  std::vector<Uint32> scaledAsDrawn = Frame(*texture, c.dst, c.rotation);
  EXPECT_EQ(renderer_->prescaledCount(), 0u);
  std::vector<Uint32> second = Frame(*texture, c.dst, c.rotation);
  EXPECT_EQ(renderer_->prescaledCount(), 1u);
  std::vector<Uint32> third = Frame(*texture, c.dst, c.rotation);
  EXPECT_EQ(renderer_->prescaledCount(), 1u);
  // Scaling and blending in two steps rounds twice: a level or two apart, never more.
  EXPECT_LE(MaxDifference(scaledAsDrawn, second), 2);
  EXPECT_EQ(second, third);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Renderer2DScaleTest,
    ::testing::Values(ScaleCase{40, 30, {10.3f, 20.6f, 97.4f, 61.2f}, 0, false}, // enlarged
                      ScaleCase{300, 200, {5, 5, 120, 80}, 0, false},            // shrunk
                      ScaleCase{64, 64, {40, 30, 70, 70}, 30, false},            // turned
                      ScaleCase{50, 40, {0, 0, 150, 110}, 0, true}));            // opaque

TEST_F(Renderer2DTest, SizesThatChangeEveryFrameAreNotCachedAndUnusedCopiesAreLetGo) {
  auto texture = Gradient(64, 64, false);
  for (int i = 0; i < 20; ++i) Frame(*texture, {10, 10, 30.0f + float(i), 30.0f + float(i)});
  EXPECT_EQ(renderer_->prescaledCount(), 0u);
  EXPECT_EQ(renderer_->prescaledBytes(), 0u);

  for (int i = 0; i < 3; ++i) Frame(*texture, {10, 10, 50, 40});
  EXPECT_EQ(renderer_->prescaledCount(), 1u);
  EXPECT_EQ(renderer_->prescaledBytes(), 50u * 40u * 4u);
  // Drawn no more: kept for a second of frames, then let go.
  for (int i = 0; i < 30; ++i) renderer_->EndFrame();
  EXPECT_EQ(renderer_->prescaledCount(), 1u);
  for (int i = 0; i < 60; ++i) renderer_->EndFrame();
  EXPECT_EQ(renderer_->prescaledCount(), 0u);
  EXPECT_EQ(renderer_->prescaledBytes(), 0u);
}

// Opaque pictures are copied without blending; a see-through tint or a turn needs the blend.
TEST_F(Renderer2DTest, OpaquePicturesReplaceWhatIsBelowUnlessTintedThroughOrTurned) {
  auto texture = Gradient(20, 20, true);
  const Rect dst{40, 20, 80, 80};
  std::vector<Uint32> plain = Frame(*texture, dst);
  std::vector<Uint32> again = Frame(*texture, dst);
  EXPECT_EQ(plain, again);
  // The picture's own top-right pixel, not mixed with the clear colour.
  Uint32 topRight = PixelAt(plain, 119, 99);
  EXPECT_GE((topRight >> 16) & 0xff, 235u); // red runs up to 242 across the gradient
  EXPECT_EQ(topRight >> 24, 0xffu);

  std::vector<Uint32> halfSeen = Frame(*texture, dst, 0, {1, 1, 1, 0.5f});
  Uint32 mixed = PixelAt(halfSeen, 119, 99);
  // Half the clear colour's blue (0.6) shows through.
  EXPECT_NEAR(int((mixed >> 16) & 0xff), (242 + 51) / 2, 4);

  std::vector<Uint32> turned = Frame(*texture, dst, 45);
  // A corner of the rectangle lies outside the turned square: the clear colour is still there.
  Uint32 corner = PixelAt(turned, 41, 21);
  EXPECT_EQ(corner & 0xffffff, 0x336699u);
}

} // namespace

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/render/TurnedBlend.h"

using namespace platform;

namespace {

constexpr int kW = 200, kH = 200;
constexpr int kPicW = 60, kPicH = 40;

// A picture no turn or flip maps onto itself: a gradient, a soft round edge, and a dark block in
// its top-left corner.
SDL_Surface* Picture() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kPicW, kPicH, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      const bool block = x < 15 && y < 12;
      const int dx = 2 * x + 1 - kPicW, dy = 2 * y + 1 - kPicH;
      const double r = (double(dx) * dx) / (kPicW * kPicW) + (double(dy) * dy) / (kPicH * kPicH);
      const Uint8 a = block ? 255 : r < 0.8 ? 255 : r < 1 ? Uint8(255 * (1 - r) / 0.2) : 0;
      const Uint32 rgb =
          block ? 0x202020u : (Uint32(40 + 3 * x) << 16) | (Uint32(200 - 4 * y) << 8) | 90;
      static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = (Uint32{a} << 24) | rgb;
    }
  return s;
}

SDL_Surface* Screen() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xff336699u);
  return s;
}

int Difference(Uint32 p, Uint32 q) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)));
  return worst;
}

struct TurnCase {
  double angle;
  SDL_RendererFlip flip;
  SDL_FPoint center;
  Uint8 r, a; // red and alpha modulation
};

class TurnedBlendTest : public ::testing::TestWithParam<TurnCase> {};

// Turned as SDL's software renderer turns it: the two sample the picture apart (bilinear from
// premultiplied pixels here), so edge pixels differ a little; a turn the wrong way, a flip or a
// modulation missed would differ over much of the picture.
TEST_P(TurnedBlendTest, LooksAsSdlTurnsIt) {
  const TurnCase c = GetParam();
  SDL_Surface* picture = Picture();
  SDL_Surface* bySdl = Screen();
  SDL_Surface* ours = Screen();
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(bySdl);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, picture);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  SDL_SetTextureColorMod(texture, c.r, 255, 255);
  SDL_SetTextureAlphaMod(texture, c.a);
  const SDL_FRect dst{70, 80, kPicW, kPicH};
  SDL_RenderCopyExF(renderer, texture, nullptr, &dst, c.angle, &c.center, c.flip);
  SDL_RenderPresent(renderer);

  SDL_Surface* premultiplied = PremultipliedCopy(*picture);
  TurnedDraw draw;
  draw.picture = premultiplied;
  draw.x = 70;
  draw.y = 80;
  draw.angle = c.angle;
  draw.center = c.center;
  draw.flipX = c.flip & SDL_FLIP_HORIZONTAL;
  draw.flipY = c.flip & SDL_FLIP_VERTICAL;
  draw.r = c.r;
  draw.a = c.a;
  ASSERT_TRUE(CanBlendTurnedInto(*ours->format));
  BlendTurned(draw, *ours, SDL_Rect{0, 0, kW, kH});

  int far = 0, changed = 0;
  const auto* p = static_cast<const Uint32*>(bySdl->pixels);
  const auto* q = static_cast<const Uint32*>(ours->pixels);
  for (int i = 0; i < kW * kH; ++i) {
    if (p[i] != 0xff336699u) ++changed;
    if (Difference(p[i], q[i]) > 40) ++far;
  }
  EXPECT_GT(changed, kPicW * kPicH / 2); // SDL drew it where we looked
  EXPECT_LT(far, kPicW * kPicH / 50) << "angle " << c.angle << " flip " << c.flip;

  // Drawn through a clip, only the clip's pixels change, and they change as without it.
  SDL_Surface* clipped = Screen();
  const SDL_Rect clip{90, 60, 37, 80};
  BlendTurned(draw, *clipped, clip);
  const auto* k = static_cast<const Uint32*>(clipped->pixels);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= clip.x && x < clip.x + clip.w && y >= clip.y && y < clip.y + clip.h;
      ASSERT_EQ(k[y * kW + x], inside ? q[y * kW + x] : 0xff336699u) << x << "," << y;
    }

  SDL_FreeSurface(clipped);
  SDL_FreeSurface(premultiplied);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(ours);
  SDL_FreeSurface(bySdl);
  SDL_FreeSurface(picture);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, TurnedBlendTest,
    ::testing::Values(TurnCase{17, SDL_FLIP_NONE, {30, 20}, 255, 255},
                      TurnCase{90, SDL_FLIP_NONE, {30, 20}, 255, 255},
                      TurnCase{-135, SDL_FLIP_NONE, {10, 35}, 255, 255}, // off-centre pivot
                      TurnCase{200, SDL_FLIP_HORIZONTAL, {30, 20}, 255, 255},
                      TurnCase{333, SDL_FLIP_VERTICAL, {30, 20}, 255, 255},
                      TurnCase{45, SDL_FLIP_NONE, {30, 20}, 120, 140})); // tinted, see-through

} // namespace

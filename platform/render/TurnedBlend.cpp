#include "platform/render/TurnedBlend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {
namespace {

constexpr uint32_t kRB = 0x00ff00ffu;

// a + (b - a) * w / 256 on all four channels at once, w in 0..256.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t rb = ((a & kRB) * (256 - w) + (b & kRB) * w) >> 8;
  const uint32_t ag = ((a >> 8) & kRB) * (256 - w) + ((b >> 8) & kRB) * w;
  return (rb & kRB) | (ag & ~kRB);
}

// Every channel times m / 256, m in 0..256.
inline uint32_t Scale(uint32_t p, uint32_t m) {
  return (((p & kRB) * m >> 8) & kRB) | ((((p >> 8) & kRB) * m) & ~kRB);
}

} // namespace

bool CanBlendTurnedInto(const SDL_PixelFormat& f) {
  return f.BytesPerPixel == 4 && f.Rmask == 0x00ff0000u && f.Gmask == 0x0000ff00u &&
         f.Bmask == 0x000000ffu && (f.Amask == 0 || f.Amask == 0xff000000u);
}

SDL_Surface* PremultipliedCopy(const SDL_Surface& straight) {
  SDL_Surface* out =
      SDL_CreateRGBSurfaceWithFormat(0, straight.w, straight.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  for (int y = 0; y < straight.h; ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(straight.pixels) + y * straight.pitch);
    auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < straight.w; ++x) {
      const uint32_t p = from[x], a = p >> 24;
      auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      to[x] =
          (a << 24) | (mul((p >> 16) & 0xff) << 16) | (mul((p >> 8) & 0xff) << 8) | mul(p & 0xff);
    }
  }
  return out;
}

void BlendTurned(const TurnedDraw& d, SDL_Surface& target, const SDL_Rect& clip) {
  const SDL_Surface& pic = *d.picture;
  const int w = pic.w, h = pic.h;
  if (w <= 0 || h <= 0) return;
  const double rad = d.angle * M_PI / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  const double px = d.x + d.center.x, py = d.y + d.center.y;

  // The turned picture's outline, to walk only the rows and columns it may cover.
  double lx = 1e30, ly = 1e30, hx = -1e30, hy = -1e30;
  for (double cx : {0.0, double(w)})
    for (double cy : {0.0, double(h)}) {
      const double rx = cx - d.center.x, ry = cy - d.center.y;
      const double tx = px + rx * c - ry * s, ty = py + rx * s + ry * c;
      lx = std::min(lx, tx), hx = std::max(hx, tx), ly = std::min(ly, ty), hy = std::max(hy, ty);
    }
  const SDL_Rect outline{static_cast<int>(std::floor(lx)) - 1, static_cast<int>(std::floor(ly)) - 1,
                         static_cast<int>(std::ceil(hx)) + 2 - static_cast<int>(std::floor(lx)),
                         static_cast<int>(std::ceil(hy)) + 2 - static_cast<int>(std::floor(ly))};
  SDL_Rect area;
  SDL_Rect within{0, 0, target.w, target.h};
  if (!SDL_IntersectRect(&outline, &within, &area) || !SDL_IntersectRect(&area, &clip, &area))
    return;

  const bool hasAlpha = target.format->Amask != 0;
  const bool modulated = (d.r & d.g & d.b & d.a) != 255;
  const uint32_t ma = uint32_t{d.a} + (d.a >> 7);
  const uint32_t mr = uint32_t{d.r} + (d.r >> 7), mg = uint32_t{d.g} + (d.g >> 7),
                 mb = uint32_t{d.b} + (d.b >> 7);
  const auto* texels = static_cast<const uint32_t*>(pic.pixels);
  const int stride = pic.pitch / 4;
  auto texel = [&](int tx, int ty) -> uint32_t {
    return tx < 0 || ty < 0 || tx >= w || ty >= h ? 0 : texels[ty * stride + tx];
  };
  // The source position (in 1/65536 of a texel, texel centres at whole numbers) of a target
  // pixel's centre: the turn undone about the pivot, then the flips (which, as SDL's, mirror the
  // texel positions about w rather than w - 1). Worked out from the outline's corner in whole
  // steps, so that a pixel samples the same wherever a clip starts.
  constexpr double kOne = 65536.0;
  const double ox = outline.x + 0.5 - px, oy = outline.y + 0.5 - py;
  double u0 = d.center.x + ox * c + oy * s - 0.5, v0 = d.center.y - ox * s + oy * c - 0.5;
  if (d.flipX) u0 = w - u0;
  if (d.flipY) v0 = h - v0;
  const double fx = d.flipX ? -1 : 1, fy = d.flipY ? -1 : 1;
  const int64_t u00 = std::llround(u0 * kOne), v00 = std::llround(v0 * kOne);
  const int64_t dux = std::llround(fx * c * kOne), dvx = std::llround(-fy * s * kOne);
  const int64_t duy = std::llround(fx * s * kOne), dvy = std::llround(fy * c * kOne);
  const int64_t uEnd = int64_t{w} << 16, vEnd = int64_t{h} << 16;
  for (int ty = area.y; ty < area.y + area.h; ++ty) {
    int64_t fu = u00 + (area.x - outline.x) * dux + (ty - outline.y) * duy;
    int64_t fv = v00 + (area.x - outline.x) * dvx + (ty - outline.y) * dvy;
    // The columns whose samples fall on the picture or its one-texel fringe (a pixel either side
    // to spare: the test below has the last word).
    double first = 0, last = area.w;
    auto keepInside = [&](int64_t f, int64_t step, int64_t end) {
      if (step == 0) {
        if (f <= -65536 || f >= end) last = -1;
        return;
      }
      double a = double(-65536 - f) / double(step), b = double(end - f) / double(step);
      if (a > b) std::swap(a, b);
      first = std::max(first, std::floor(a) - 1);
      last = std::min(last, std::ceil(b) + 1);
    };
    keepInside(fu, dux, uEnd);
    keepInside(fv, dvx, vEnd);
    if (last <= first) continue;
    const int from = static_cast<int>(first), to = static_cast<int>(last);
    fu += from * dux;
    fv += from * dvx;
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target.pixels) + ty * target.pitch);
    for (int tx = area.x + from; tx < area.x + to; ++tx, fu += dux, fv += dvx) {
      if (fu <= -65536 || fv <= -65536 || fu >= uEnd || fv >= vEnd) continue;
      const int ix = static_cast<int>(fu >> 16), iy = static_cast<int>(fv >> 16);
      uint32_t p00, p10, p01, p11;
      if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
        const uint32_t* t = texels + iy * stride + ix;
        p00 = t[0], p10 = t[1], p01 = t[stride], p11 = t[stride + 1];
      } else {
        p00 = texel(ix, iy), p10 = texel(ix + 1, iy), p01 = texel(ix, iy + 1),
        p11 = texel(ix + 1, iy + 1);
      }
      if ((p00 | p10 | p01 | p11) == 0) continue; // clear all round
      const uint32_t wx = static_cast<uint32_t>((fu >> 8) & 0xff) + ((fu >> 7) & 1);
      const uint32_t wy = static_cast<uint32_t>((fv >> 8) & 0xff) + ((fv >> 7) & 1);
      uint32_t p = Lerp(Lerp(p00, p10, wx), Lerp(p01, p11, wx), wy);
      uint32_t& out = row[tx];
      if (!modulated && (p00 & p10 & p01 & p11) >> 24 == 255) {
        out = p; // opaque all round: nothing shows through
        continue;
      }
      if (modulated) {
        const uint32_t alpha = (p >> 24) * ma >> 8;
        p = Scale(p, ma);
        p = (alpha << 24) | ((((p >> 16) & 0xff) * mr >> 8) << 16) |
            ((((p >> 8) & 0xff) * mg >> 8) << 8) | ((p & 0xff) * mb >> 8);
      }
      const uint32_t a = p >> 24;
      if (a == 0) continue;
      // Premultiplied over: the picture plus what shows through it.
      const uint32_t under = Scale(out, 256 - a);
      const uint32_t rgb = ((p & 0x00ffffffu) + (under & 0x00ffffffu));
      const uint32_t alpha = hasAlpha ? a + (under >> 24) : (out >> 24);
      out = (alpha << 24) | rgb;
    }
  }
}

} // namespace platform

/*
 * Works out which pixels a recorded drawing call can touch and whether two calls draw the same.
 * Place has to run before bounds or exactWhenClipped are read, since it derives them from the
 * destination, angle and clip. Hash and SameDrawing serve a lookup among the previous frame's
 * calls: the hash narrows the candidates, SameDrawing decides.
 */
#include "platform/render/DrawOp.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform {
namespace {

// SDL turns, rounds and truncates its way from float rectangles to pixels; this much beyond the
// exact outline covers all of it.
constexpr int kSlack = 2;

bool Intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) {
  return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE;
}

template <typename T> void Mix(size_t& h, const T& v) {
  h ^= std::hash<T>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}

} // namespace

bool DrawOp::Place(int screenW, int screenH, int sourceW, int sourceH) {
  float x0 = destination.x, y0 = destination.y;
  float x1 = destination.x + destination.w, y1 = destination.y + destination.h;
  const bool rotated = kind == Kind::Copy && angle != 0;
  if (rotated) {
    // The four corners turned about the centre.
    const double rad = angle * M_PI / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const double cx = destination.x + center.x, cy = destination.y + center.y;
    double lx = 1e30, ly = 1e30, hx = -1e30, hy = -1e30;
    for (float px : {x0, x1})
      for (float py : {y0, y1}) {
        const double dx = px - cx, dy = py - cy;
        // With y down a positive angle turns clockwise: at 90 degrees a corner 10 to the right of
        // the centre lands 10 below it.
        const double rx = cx + dx * c - dy * s, ry = cy + dx * s + dy * c;
        lx = std::min(lx, rx), hx = std::max(hx, rx);
        ly = std::min(ly, ry), hy = std::max(hy, ry);
      }
    x0 = static_cast<float>(lx), y0 = static_cast<float>(ly);
    x1 = static_cast<float>(hx), y1 = static_cast<float>(hy);
  }
  // Clamping to 1e8 before the cast keeps huge coordinates, and the width taken from them, within
  // int. Edges at 10.3 and 20.6 become 8 and 23, a width of 15.
  const auto lo = [](float v) { return static_cast<int>(std::max(-1e8f, std::floor(v))) - kSlack; };
  const auto hi = [](float v) { return static_cast<int>(std::min(1e8f, std::ceil(v))) + kSlack; };
  SDL_Rect shape{lo(x0), lo(y0), 0, 0};
  shape.w = hi(x1) - shape.x;
  shape.h = hi(y1) - shape.y;
  SDL_Rect screen{0, 0, screenW, screenH};
  if (!Intersect(shape, screen, bounds)) return false;
  if (clipped && !Intersect(bounds, clip, bounds)) return false;
  if (kind == Kind::Copy && !turned && !rotated && flip == SDL_FLIP_NONE) {
    // Copied pixel for pixel unless the source and the drawn size differ. (Turned or flipped,
    // SDL scales the whole picture first and blits the result unscaled.)
    const int w = hasSource ? source.w : sourceW, h = hasSource ? source.h : sourceH;
    // The size must be whole as well as round to the source's: a width of 63.6 rounds to a
    // 64-pixel source yet counts as inexact.
    exactWhenClipped = std::lround(destination.w) == w && std::lround(destination.h) == h &&
                       destination.w == std::floor(destination.w) &&
                       destination.h == std::floor(destination.h);
  }
  return true;
}

bool DrawOp::SameDrawing(const DrawOp& o) const {
  const auto sameRect = [](const SDL_Rect& p, const SDL_Rect& q) {
    return p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h;
  };
  if (kind != o.kind || blend != o.blend || r != o.r || g != o.g || b != o.b || a != o.a ||
      clipped != o.clipped || (clipped && !sameRect(clip, o.clip)))
    return false;
  if (destination.x != o.destination.x || destination.y != o.destination.y ||
      destination.w != o.destination.w || destination.h != o.destination.h)
    return false;
  // Fills and clears use no texture, so what the fields below hold must not make them differ.
  if (kind != Kind::Copy) return true;
  return texture == o.texture && picture == o.picture && turned == o.turned &&
         hasSource == o.hasSource && (!hasSource || sameRect(source, o.source)) &&
         angle == o.angle && center.x == o.center.x && center.y == o.center.y && flip == o.flip;
}

// Blend, clip, source and flip are among the fields left out; calls that differ only there share a
// hash, and SameDrawing tells them apart.
size_t DrawOp::Hash() const {
  size_t h = static_cast<size_t>(kind);
  Mix(h, destination.x);
  Mix(h, destination.y);
  Mix(h, destination.w);
  Mix(h, destination.h);
  Mix(h, picture);
  Mix(h, static_cast<const void*>(texture));
  Mix(h, angle);
  Mix(h, (uint32_t{r} << 24) | (uint32_t{g} << 16) | (uint32_t{b} << 8) | a);
  return h;
}

} // namespace platform

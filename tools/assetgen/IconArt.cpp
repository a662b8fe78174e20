/*
 * Draws the icon in layers, back to front: a gradient tile, then two fruits, each built from body,
 * highlight and leaf. Positions and radii are fractions of the requested size, so any size gets
 * the same composition.
 */
#include "IconArt.h"

namespace assetgen {

const std::vector<int>& IconArt::sizes() {
  static const std::vector<int> all{16, 24, 32, 48, 64, 128, 192, 256, 512};
  return all;
}

namespace {

// A shaded fruit: the body lit from the upper left, a soft highlight and a leaf on top.
void paintFruit(Canvas& c, Vec2 centre, float radius, Color body, float feather) {
  const Vec2 light{centre.x - radius * 0.35f, centre.y - radius * 0.4f};
  c.fill([&](Vec2 p) { return sdf::circle(p, centre, radius); },
         [&](Vec2 p) {
           // The farthest body point is about 1.53 radii from the light, so t peaks near 0.85,
           // short of the full 0.7 darkening.
           const float t = clamp01(length(p - light) / (radius * 1.8f));
           return mix(lighter(body, 0.35f), scaled(body, 0.7f), t);
         },
         feather);
  c.fillColor([&](Vec2 p) { return sdf::circle(p, light, radius * 0.22f); },
              withAlpha(Color{1, 1, 1}, 0.45f), feather + radius * 0.12f);
  // About 0.955 radii from the centre, just inside the body, so the leaf joins it without a gap.
  const Vec2 stem{centre.x + radius * 0.1f, centre.y - radius * 0.95f};
  const Vec2 tip{stem.x + radius * 0.55f, stem.y - radius * 0.3f};
  c.fillColor(
      [&](Vec2 p) { return sdf::taperedCapsule(p, stem, tip, radius * 0.16f, radius * 0.04f); },
      rgb(0x3f9b3a), feather);
}

} // namespace

Canvas IconArt::icon(int size) {
  Canvas c(size, size);
  const float s = static_cast<float>(size);
  // Below 32 pixels the edges would blur away: keep them hard.
  const float feather = size < 32 ? 0.8f : 1.0f;
  const Vec2 mid{s / 2, s / 2};
  c.fill(
      [&](Vec2 p) {
        return sdf::roundBox(p, mid, {s * 0.47f, s * 0.47f}, s * 0.2f);
      },
      [&](Vec2 p) { return mix(rgb(0xffe9b8), rgb(0xf7b267), clamp01(p.y / s)); }, feather);
  paintFruit(c, {s * 0.36f, s * 0.62f}, s * 0.22f, rgb(0xe63946), feather);
  // Centres 0.29 s apart with radii totalling 0.47 s overlap, so the later call ends up in front.
  paintFruit(c, {s * 0.64f, s * 0.56f}, s * 0.25f, rgb(0xf4a11d), feather);
  return c;
}

} // namespace assetgen

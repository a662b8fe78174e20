#pragma once

// Small vector and colour types plus signed-distance helpers. Every shape is described by its
// signed distance in pixels (negative inside), which gives cheap and even anti-aliasing.

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

constexpr float kPi = 3.14159265358979f;

struct Vec2 {
  float x = 0;
  float y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline Vec2 rotate(Vec2 a, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {a.x * c - a.y * s, a.x * s + a.y * c};
}

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x) {
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Straight (not premultiplied) colour, components 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

inline Color rgb(unsigned hex, float alpha = 1) {
  return {((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f,
          alpha};
}
inline Color mix(Color a, Color b, float t) {
  return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
inline Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
inline Color scaled(Color c, float k) {
  return {clamp01(c.r * k), clamp01(c.g * k), clamp01(c.b * k), c.a};
}
inline Color lighter(Color c, float t) { return mix(c, Color{1, 1, 1, c.a}, t); }

namespace sdf {

inline float circle(Vec2 p, Vec2 c, float r) { return length(p - c) - r; }

// Axis-aligned box with rounded corners; half = half extents, r = corner radius.
inline float roundBox(Vec2 p, Vec2 c, Vec2 half, float r) {
  const float qx = std::fabs(p.x - c.x) - half.x + r;
  const float qy = std::fabs(p.y - c.y) - half.y + r;
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Segment from a to b, thickened to radius r (a capsule).
inline float capsule(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = clamp01(dot(pa, ba) / std::max(dot(ba, ba), 1e-6f));
  return length(pa - ba * h) - r;
}

// Capsule whose radius goes from ra at a to rb at b (close enough for strokes and drops).
inline float taperedCapsule(Vec2 p, Vec2 a, Vec2 b, float ra, float rb) {
  const Vec2 pa = p - a, ba = b - a;
  const float h = clamp01(dot(pa, ba) / std::max(dot(ba, ba), 1e-6f));
  return length(pa - ba * h) - mix(ra, rb, h);
}

// Ellipse with radii (ax, ay) rotated by angle; an approximation that is exact on the axes.
inline float ellipse(Vec2 p, Vec2 c, float ax, float ay, float angle = 0) {
  const Vec2 q = rotate(p - c, -angle);
  const float k = std::sqrt((q.x * q.x) / (ax * ax) + (q.y * q.y) / (ay * ay));
  return (k - 1) * std::min(ax, ay);
}

// Simple polygon (any winding).
inline float polygon(Vec2 p, const std::vector<Vec2>& v) {
  float d = dot(p - v[0], p - v[0]);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vec2 e = v[j] - v[i], w = p - v[i];
    const float h = clamp01(dot(w, e) / dot(e, e));
    const Vec2 b = w - e * h;
    d = std::min(d, dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// Arc of radius R around c from angle a0 to a1 (radians, y down), stroke radius w, round caps.
inline float arc(Vec2 p, Vec2 c, float R, float a0, float a1, float w) {
  const Vec2 q = p - c;
  float ang = std::atan2(q.y, q.x);
  const float mid = 0.5f * (a0 + a1), half = 0.5f * (a1 - a0);
  float rel = std::remainder(ang - mid, 2 * kPi);
  if (std::fabs(rel) <= half) return std::fabs(length(q) - R) - w;
  const Vec2 e0 = c + Vec2{std::cos(a0), std::sin(a0)} * R;
  const Vec2 e1 = c + Vec2{std::cos(a1), std::sin(a1)} * R;
  return std::min(length(p - e0), length(p - e1)) - w;
}

// Star with n points between inner radius ri and outer radius ro, first point at angle a0.
inline std::vector<Vec2> starPoints(Vec2 c, int n, float ro, float ri, float a0) {
  std::vector<Vec2> v;
  for (int i = 0; i < 2 * n; ++i) {
    const float a = a0 + i * kPi / n;
    const float r = (i % 2 == 0) ? ro : ri;
    v.push_back(c + Vec2{std::cos(a), std::sin(a)} * r);
  }
  return v;
}

inline float unite(float a, float b) { return std::min(a, b); }
inline float intersect(float a, float b) { return std::max(a, b); }
inline float subtract(float a, float b) { return std::max(a, -b); }
// Union with a rounded seam of size k.
inline float smoothUnite(float a, float b, float k) {
  const float h = clamp01(0.5f + 0.5f * (b - a) / k);
  return mix(b, a, h) - k * h * (1 - h);
}
// The band of width w just inside the outline of a shape.
inline float innerBand(float d, float w) { return std::max(d, -(d + w)); }

} // namespace sdf
} // namespace assetgen

/*
 * Plain float vectors with componentwise arithmetic, plus interpolation that never leaves the
 * range between its ends. A Vector2 turns into a Vector3 implicitly, with z 0, whereas the way
 * back drops z and has to be asked for through xy().
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace platform {

struct Vector2 {
  float x = 0, y = 0;
  Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  Vector2 operator*(float k) const { return {x * k, y * k}; }
  Vector2 operator/(float k) const { return {x / k, y / k}; }
  // Compares floats exactly, so two results that differ by a rounding error are unequal.
  bool operator==(const Vector2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  Vector3() = default;
  Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
  Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vector3 operator*(float k) const { return {x * k, y * k, z * k}; }
  bool operator==(const Vector3&) const = default;
  Vector2 xy() const { return {x, y}; }
};

inline float Clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
// Lerp(2, 6, 0.25) gives 3; a t of 1.5 is clamped to 1 and gives 6.
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline Vector2 Lerp(Vector2 a, Vector2 b, float t) {
  t = Clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
inline Vector3 Lerp(Vector3 a, Vector3 b, float t) {
  t = Clamp01(t);
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

} // namespace platform

/*
 * Supplies repeatable randomness in two forms: a sequential generator whose state advances with
 * each draw, and stateless noise that hashes a seed with integer grid coordinates. The noise
 * functions blend or compare hashed values, so a point gives the same result in whatever order the
 * pixels are visited.
 */
#include "Rng.h"

#include <cmath>

namespace assetgen {

std::uint64_t Rng::next() {
  std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 24 bits fit a float exactly, so the largest result is (2^24 - 1) / 2^24 and rounding
// cannot lift it to 1.
float Rng::uniform() { return static_cast<float>(next() >> 40) / static_cast<float>(1 << 24); }

namespace {

float lattice(std::uint32_t seed, int x, int y) {
  std::uint32_t h = seed * 0x27d4eb2dU ^ static_cast<std::uint32_t>(x) * 0x85ebca6bU ^
                    static_cast<std::uint32_t>(y) * 0xc2b2ae35U;
  h ^= h >> 15;
  h *= 0x2c1b3c6dU;
  h ^= h >> 12;
  h *= 0x297a2d39U;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffffff) / static_cast<float>(0x7fffff) - 1.0f;
}

float fade(float t) { return t * t * (3 - 2 * t); }

} // namespace

float Rng::noise(std::uint32_t seed, float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const float tx = fade(x - fx), ty = fade(y - fy);
  const float a = lattice(seed, ix, iy), b = lattice(seed, ix + 1, iy);
  const float c = lattice(seed, ix, iy + 1), d = lattice(seed, ix + 1, iy + 1);
  const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

float Rng::periodicNoise(std::uint32_t seed, float x, int period) {
  const float fx = std::floor(x);
  const int ix = static_cast<int>(fx);
  const float t = fade(x - fx);
  // A negative index leaves a negative remainder, hence the second step: with period 5, -1 stays
  // -1, then becomes 4. The period must not be zero.
  auto wrap = [period](int i) { return ((i % period) + period) % period; };
  const float a = lattice(seed, wrap(ix), 0), b = lattice(seed, wrap(ix + 1), 0);
  return a + (b - a) * t;
}

float Rng::fbm(std::uint32_t seed, float x, float y, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise(seed + 17 * i, x, y);
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  // Dividing by the summed weights keeps the range of a single noise call; octaves must be at
  // least 1.
  return sum / norm;
}

float Rng::cellBorder(std::uint32_t seed, float x, float y) {
  const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
  float f1 = 1e9f, f2 = 1e9f;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      // Each point strays at most about 0.4 from its cell's centre on either axis.
      const float px = cx + i + 0.5f + 0.4f * lattice(seed, cx + i, cy + j);
      const float py = cy + j + 0.5f + 0.4f * lattice(seed + 101, cx + i, cy + j);
      const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      if (d < f1) {
        f2 = f1;
        f1 = d;
      } else if (d < f2) {
        f2 = d;
      }
    }
  return 0.5f * (f2 - f1);
}

} // namespace assetgen

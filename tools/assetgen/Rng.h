#pragma once

#include <cstdint>

namespace assetgen {

// A fixed-seed generator (SplitMix64) with its own float mapping, so every run and every standard
// library gives the same numbers and so the same files.
class Rng {
public:
  explicit Rng(std::uint64_t seed) : _state(seed) {}

  std::uint64_t next();
  // Uniform in [0, 1).
  float uniform();
  // Uniform in [lo, hi).
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

  // Smooth value noise in about [-1, 1] on the plane, for a given seed (no state).
  static float noise(std::uint32_t seed, float x, float y);
  // Noise that repeats every period units along x (for closed curves and loops).
  static float periodicNoise(std::uint32_t seed, float x, int period);
  // Sum of octaves of noise.
  static float fbm(std::uint32_t seed, float x, float y, int octaves);
  // Distance to the nearest border between cells of a jittered grid (0 on a border): a web of
  // irregular lines, like a melon's net.
  static float cellBorder(std::uint32_t seed, float x, float y);

private:
  std::uint64_t _state;
};

} // namespace assetgen

#pragma once

// The pile scenario shared by the physics benchmarks, ours and those of other engines: a bowl
// 10 units wide and 17.78 high (left wall, floor and right wall as one open edge chain), and 150
// circles dropped one every 6 steps from the spawn height, at 93 % of the bowl, with radii and
// x positions drawn from a fixed seed. Steps are frames of 1/60 s with 8 velocity and 3 position
// iterations; the measured window is steps 1200 to 1800, when the pile has settled.
//
// The draws use mulberry32, so that a JavaScript port gives the same drops bit for bit:
//   function mulberry32(a) { return () => { a = (a + 0x6D2B79F5) | 0;
//     let t = Math.imul(a ^ (a >>> 15), a | 1); t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
//     return ((t ^ (t >>> 14)) >>> 0) / 4294967296; }; }
// Per fruit: radius = radii[floor(u1 * 5)], x = left + r + u2 * (width - 2 r), as float.
// Its x and y are the centre of the fruit at rest; it starts without velocity.

#include <array>
#include <cstdint>
#include <vector>

namespace pilebench {

struct Point {
  float x, y;
};

struct Drop {
  int step; // dropped just before this step
  Point at;
  float radius;
};

class Mulberry32 {
public:
  explicit Mulberry32(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ += 0x6D2B79F5u;
    uint32_t t = (state_ ^ (state_ >> 15)) * (state_ | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return t ^ (t >> 14);
  }
  // Uniform in [0, 1).
  double Uniform() { return Next() / 4294967296.0; }

private:
  uint32_t state_;
};

struct PileScenario {
  float width = 10;
  float height = 17.78f;
  float dt = 1.0f / 60;
  int velocityIterations = 8;
  int positionIterations = 3;
  Point gravity{0, -9.81f};
  int fruitCount = 150;
  int dropEvery = 6;
  int measureFrom = 1200;
  int measureTo = 1800;
  float spawnFraction = 0.93f;
  std::array<float, 5> radii{0.26f, 0.36f, 0.46f, 0.58f, 0.70f};
  uint32_t seed = 20240601u;
  // Every fruit: mass 1 whatever its size, friction 0.4, no bounce; the bowl: friction 0.4.
  float fruitMass = 1;
  float friction = 0.4f;
  float restitution = 0;
  // Continuous collision between fruits: a fruit is swept (a Box2D bullet) while it moves more
  // than this share of its radius in a step. Against the bowl, sweeping is always on.
  float bulletMotion = 0.5f;

  float left() const { return -width / 2; }
  float right() const { return width / 2; }
  float bottom() const { return -height / 2; }
  float top() const { return height / 2; }

  // The bowl chain: down the left edge, along the bottom, up the right edge.
  std::vector<Point> BowlPoints() const {
    return {{left(), top()}, {left(), bottom()}, {right(), bottom()}, {right(), top()}};
  }

  std::vector<Drop> Drops() const {
    Mulberry32 random(seed);
    std::vector<Drop> drops;
    const float y = bottom() + spawnFraction * height;
    for (int i = 0; i < fruitCount; ++i) {
      const float r = radii[static_cast<size_t>(random.Uniform() * radii.size())];
      const float x = left() + r + static_cast<float>(random.Uniform()) * (width - 2 * r);
      drops.push_back({i * dropEvery, {x, y}, r});
    }
    return drops;
  }
};

} // namespace pilebench

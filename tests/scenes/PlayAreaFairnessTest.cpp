// One seed, one round, whatever the screen: a phone held upright, a desktop window and a very
// wide strip play the same round to the last bit, as the play area keeps its shape and size in
// world units. Drops go to the walls and the middle, which every screen maps to the same world x.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "platform/engine/GameObject.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GameManager;
using testsupport::GameSceneFixture;

struct Round {
  int score = 0;
  int drops = 0;
  int frames = 0;
  bool ended = false;
  uint64_t digest = 1469598103934665603ull; // every frame's fruits, kinds and positions
  float left = 0, right = 0, floor = 0, danger = 0;
};

void Mix(uint64_t& h, uint64_t v) {
  h ^= v;
  h *= 1099511628211ull;
}

Round Play(int width, int height, uint64_t seed, float maxSeconds) {
  GameSceneFixture::Options options;
  options.width = width;
  options.height = height;
  options.seed = seed;
  GameSceneFixture f(options);
  f.StartRound();
  Round round;
  round.left = f.bowl()._Left_down.x;
  round.right = f.bowl()._right_down.x;
  round.floor = f.bowl().floorTop();
  round.danger = f.bowl().dangerHeight();
  std::mt19937 aim(static_cast<uint32_t>(seed)); // where each fruit goes: wall, middle, wall
  const float w = static_cast<float>(width);
  const float xs[] = {0, w / 2, w - 1};
  const float y = height * 0.6f;
  const int frames = static_cast<int>(maxSeconds * 60);
  for (; round.frames < frames && GameManager::GameStart(); ++round.frames) {
    game::GFruit* waiting = f.dropper().nextGFruit.get();
    if (waiting && waiting->started()) {
      const float x = xs[aim() % 3];
      f.Press({x, y});
      f.Release({x, y});
      ++round.drops;
    }
    f.Frames(1);
    for (game::GFruit* fruit : f.Fruits()) {
      const auto p = fruit->transform().position();
      Mix(round.digest, static_cast<uint64_t>(fruit->index()));
      Mix(round.digest, std::bit_cast<uint32_t>(p.x));
      Mix(round.digest, std::bit_cast<uint32_t>(p.y));
    }
  }
  round.ended = !GameManager::GameStart();
  round.score = GameManager::Score();
  return round;
}

TEST(PlayAreaFairnessTest, OneSeedPlaysTheSameRoundUprightOnADesktopAndOnAWideStrip) {
  const float seconds = 400; // the round lasts 288 s
  const Round upright = Play(1080, 1920, 11, seconds);
  // A real round: fruits merged and the pile grew into the danger zone.
  EXPECT_GT(upright.score, 100);
  EXPECT_TRUE(upright.ended) << "still playing after " << seconds << " s";
  EXPECT_LT(upright.floor, upright.danger); // the floor stands well under the danger height
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3000, 300}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Round other = Play(w, h, 11, seconds);
    EXPECT_EQ(other.left, upright.left);
    EXPECT_EQ(other.right, upright.right);
    EXPECT_EQ(other.floor, upright.floor);
    EXPECT_EQ(other.danger, upright.danger);
    EXPECT_EQ(other.drops, upright.drops);
    EXPECT_EQ(other.frames, upright.frames);
    EXPECT_EQ(other.score, upright.score);
    EXPECT_EQ(other.digest, upright.digest);
  }
}

} // namespace

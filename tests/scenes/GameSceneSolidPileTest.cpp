// Fruits stay solid: a small fruit under the largest kinds does not sink into them, and a fruit
// growing after a merge beside a wall pushes its neighbour aside, not through the wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/ScaleTo.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GFruit;
using platform::Vector2;
using testsupport::GameSceneFixture;

float WorldRadius(const GFruit& fruit) {
  const platform::Vector3 s = fruit.transform().lossyScale();
  return fruit.radius() * std::max(std::abs(s.x), std::abs(s.y));
}

// The deepest overlap of any two fruits, as a share of the smaller one's radius.
float DeepestOverlap(GameSceneFixture& f) {
  float deepest = 0;
  std::vector<GFruit*> fruits = f.Fruits();
  for (size_t i = 0; i < fruits.size(); ++i)
    for (size_t j = i + 1; j < fruits.size(); ++j) {
      const float ri = WorldRadius(*fruits[i]), rj = WorldRadius(*fruits[j]);
      const Vector2 d =
          fruits[i]->transform().position().xy() - fruits[j]->transform().position().xy();
      deepest = std::max(deepest, (ri + rj - d.Length()) / std::min(ri, rj));
    }
  return deepest;
}

TEST(GameSceneSolidPileTest, ASmallFruitUnderTheLargestKindsDoesNotSinkIntoThem) {
  GameSceneFixture f;
  f.StartRound();
  game::GBowl& bowl = f.bowl();
  const float floor = bowl.floorTop();
  // Kind-1 fruits along the floor, the largest kinds dropped onto them, then more on top.
  for (float x : {-3.0f, -1.0f, 1.0f, 3.0f}) f.DropFruit(1, {x, floor + 0.4f});
  f.Seconds(1);
  f.DropFruit(11, {-1.5f, floor + 4});
  f.Seconds(0.3f);
  f.DropFruit(10, {2.0f, floor + 5});
  f.Seconds(0.3f);
  f.DropFruit(9, {0.0f, floor + 9});
  float deepest = 0;
  // After the landings, the pile as it rests: nowhere deeper than 10 % of the smaller radius.
  f.Seconds(1.5f);
  for (int i = 0; i < 120; ++i) {
    f.Frames(1);
    deepest = std::max(deepest, DeepestOverlap(f));
  }
  EXPECT_LT(deepest, 0.10f);
}

TEST(GameSceneSolidPileTest, AFruitGrowingBesideAWallPushesItsNeighbourAsideWithinHalfASecond) {
  GameSceneFixture f;
  f.StartRound();
  game::GBowl& bowl = f.bowl();
  const float left = bowl._Left_down.x;
  const float floor = bowl.floorTop();
  // A kind-1 fruit against the left wall, a kind-7 beside it and another kind-7 falling onto
  // that one: they merge and the survivor grows into a kind 8 toward the small fruit and the wall.
  GFruit& small = f.DropFruit(1, {left + 0.3f, floor + 0.3f});
  f.Seconds(0.5f);
  const float r7 = 1.0f;
  f.DropFruit(7, {left + 0.7f + r7, floor + r7 + 0.05f});
  f.Seconds(0.8f);
  f.DropFruit(7, {left + 0.7f + r7, floor + 3 * r7 + 0.5f});
  // Until the growth starts, then through it and half a second past its end.
  ASSERT_TRUE(f.RunUntil(
      [&] {
        for (GFruit* fruit : f.Fruits())
          if (fruit->gameObject().GetComponent<game::ScaleTo>()) return true;
        return false;
      },
      3));
  ASSERT_TRUE(f.RunUntil(
      [&] {
        for (GFruit* fruit : f.Fruits())
          if (fruit->gameObject().GetComponent<game::ScaleTo>()) return false;
        return true;
      },
      1));
  float leftmost = small.transform().position().x - WorldRadius(small);
  const double until = f.engine().time + 1.0;
  float afterHalf = 0;
  while (f.engine().time < until) {
    f.Frames(1);
    leftmost = std::min(leftmost, small.transform().position().x - WorldRadius(small));
    if (f.engine().time > until - 0.5) afterHalf = std::max(afterHalf, DeepestOverlap(f));
  }
  EXPECT_GT(leftmost, left - 0.05f) << "pushed into the wall";
  EXPECT_LT(afterHalf, 0.10f);
}

} // namespace

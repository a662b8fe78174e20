// Fruits stay solid: a small fruit under the largest kinds does not sink into them, and a fruit
// growing after a merge beside a wall pushes its neighbour aside, not through the wall, and
// beside a resting pile moves its neighbours at a pace the eye follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/ScaleTo.h"
#include "game/SpriteIndex.h"
#include "platform/physics2d/Rigidbody2D.h"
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

// The largest step of a fruit that is still before and after it, and the longest time any pair
// with a growing fruit overlapped deeper than a quarter of the smaller radius, over `seconds`.
struct GrowthFeel {
  float stillJump = 0;
  double deepSeconds = 0;
};

GrowthFeel WatchGrowth(GameSceneFixture& f, float seconds) {
  GrowthFeel feel;
  struct Seen {
    Vector2 at;
    bool still;
  };
  std::map<GFruit*, Seen> before;
  double deepSince = -1;
  const double until = f.engine().time + seconds;
  while (f.engine().time < until) {
    f.Frames(1); // a frame is shorter than a physics step: at most one step each
    std::map<GFruit*, Seen> now;
    bool deep = false;
    std::vector<GFruit*> fruits = f.Fruits();
    for (GFruit* fruit : fruits) {
      auto* body = fruit->gameObject().GetComponent<platform::Rigidbody2D>();
      if (!body || body->isKinematic()) continue;
      const Seen seen{fruit->transform().position().xy(), body->velocity().Length() < 0.05f};
      if (auto it = before.find(fruit); it != before.end() && it->second.still && seen.still)
        feel.stillJump = std::max(feel.stillJump, (seen.at - it->second.at).Length());
      now[fruit] = seen;
      if (!fruit->gameObject().GetComponent<game::ScaleTo>()) continue;
      for (GFruit* other : fruits) {
        if (other == fruit || !other->collider) continue;
        const float r = fruit->collider->simulatedRadius(), ro = other->collider->simulatedRadius();
        const float d = (other->transform().position().xy() - seen.at).Length();
        if (ro > 0 && r + ro - d > 0.25f * std::min(r, ro)) deep = true;
      }
    }
    before = std::move(now);
    if (!deep) {
      deepSince = -1;
    } else {
      if (deepSince < 0) deepSince = f.engine().time;
      feel.deepSeconds = std::max(feel.deepSeconds, f.engine().time - deepSince);
    }
  }
  return feel;
}

TEST(GameSceneSolidPileTest, AFruitGrowingBesideARestingPileMovesItsNeighboursLittleAtAStep) {
  GameSceneFixture f;
  f.StartRound();
  game::GBowl& bowl = f.bowl();
  const float left = bowl._Left_down.x, right = bowl._right_down.x;
  const float floor = bowl.floorTop();
  // Along the floor: a kind 9 against the left wall, a kind 11 and a kind 8, with little room
  // left by the right wall, and small fruits resting on top. Another kind 9 falls onto the first:
  // the survivor, on the floor, grows into a kind 10 wedged between the wall and the row, which
  // makes room only by lifting fruits.
  auto radius = [](int kind) {
    return game::SpriteIndex::GetSpriteOfNumber(kind)->bounds().size.x / 2;
  };
  const float r9 = radius(9), r11 = radius(11), r8 = radius(8);
  const float row = 2 * (r11 + r8);
  ASSERT_LT(2 * r9 + row + 0.05f, right - left) << "a bowl too narrow to hold the row";
  ASSERT_GT(2 * radius(10) + row, right - left) << "a bowl too wide to jam the row";
  const float x9 = left + r9 + 0.01f, x11 = x9 + r9 + r11 + 0.01f, x8 = x11 + r11 + r8 + 0.01f;
  f.DropFruit(9, {x9, floor + r9 + 0.01f});
  f.DropFruit(11, {x11, floor + r11 + 0.01f});
  f.DropFruit(8, {x8, floor + r8 + 0.01f});
  f.Seconds(1.5f);
  int kind = 2; // one of each: they must not merge
  for (float x : {x11 - r11 / 2, x11 + r11 / 2, x8 - r8 / 2, x8 + r8 / 2})
    f.DropFruit(kind++, {x, floor + 2 * r11 + 1});
  f.Seconds(2.5f);
  f.DropFruit(9, {x9 + 0.1f, floor + 3 * r9 + 0.5f});
  ASSERT_TRUE(f.RunUntil(
      [&] {
        for (GFruit* fruit : f.Fruits())
          if (fruit->gameObject().GetComponent<game::ScaleTo>()) return true;
        return false;
      },
      3));
  const GrowthFeel feel = WatchGrowth(f, 2.5f);
  // 10 px at a 540-px-wide window showing 10 units.
  EXPECT_LT(feel.stillJump, 10 * 10.0f / 540);
  EXPECT_LE(feel.deepSeconds, 0.1);
  for (GFruit* fruit : f.Fruits())
    EXPECT_EQ(fruit->gameObject().GetComponent<game::ScaleTo>(), nullptr) << "still growing";
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "platform/engine/Random.h"
#include "platform/physics2d/BoxCollider2D.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GFruit;
using platform::Vector2;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

// A merge under way, or a thrown fruit still falling: the pile is being stirred on purpose.
bool Stirred(GameSceneFixture& f) {
  for (GFruit* fruit : f.Fruits()) {
    if (fruit == f.dropper().nextGFruit.get()) continue;
    auto* merge = fruit->gameObject().GetComponent<game::GFMarge>();
    if (!merge || merge->_onMarge || !merge->hasCollision) return true;
  }
  return false;
}

float FastestSpeed(GameSceneFixture& f) {
  float fastest = 0;
  for (GFruit* fruit : f.Fruits())
    if (auto* body = fruit->gameObject().GetComponent<platform::Rigidbody2D>();
        body && !body->isKinematic())
      fastest = std::max(fastest, body->velocity().Length());
  return fastest;
}

// A player's pace: one fruit every 0.6 s through the dropper, at spread positions.
void DropLikeAPlayer(GameSceneFixture& f, int count) {
  for (int i = 0; i < count; ++i) {
    platform::Ref<GFruit> waiting = f.dropper().nextGFruit;
    const float x = platform::Random::Range(60.0f, 1020.0f);
    f.Press({x, 900});
    f.Release({x, 900});
    ASSERT_TRUE(
        f.RunUntil([&] { return f.dropper().nextGFruit && f.dropper().nextGFruit != waiting; }, 2));
  }
}

// Seconds from the last landing until nothing moves faster than 5 cm/s for half a second.
double SecondsToSettle(GameSceneFixture& f, float maxSeconds) {
  double stirredAt = f.engine().time, stillSince = -1;
  const bool settled = f.RunUntil(
      [&] {
        if (Stirred(f)) stirredAt = f.engine().time;
        const bool still = FastestSpeed(f) < 0.05f && f.engine().time > stirredAt;
        if (!still)
          stillSince = -1;
        else if (stillSince < 0)
          stillSince = f.engine().time;
        return still && f.engine().time - stillSince >= 0.5;
      },
      maxSeconds);
  return settled ? stillSince - stirredAt : maxSeconds;
}

TEST(GameScenePlayFeelTest, DroppedFruitsComeToRestQuickly) {
  GameSceneFixture f;
  f.StartRound();
  const float spawnY = f.bowl().nextFruitPos().y;
  for (int kind = 1; kind <= 5; ++kind) f.MakeFruit(kind, {-4.0f + 2 * (kind - 1), spawnY});
  for (GFruit* fruit : f.Fruits())
    if (fruit != f.dropper().nextGFruit.get()) fruit->Throw();
  const double settle = SecondsToSettle(f, 8);
  EXPECT_LT(settle, 1.5);
  // And one more landing on top of them.
  f.DropFruit(6, {-1.0f, spawnY}); // a kind none of them has: no merge
  const double again = SecondsToSettle(f, 8);
  EXPECT_LT(again, 4); // a small fruit it knocks away rolls along the empty floor a while
}

TEST(GameScenePlayFeelTest, APilePlayedLikeAPlayerComesToRestAndStaysStill) {
  GameSceneFixture f;
  f.StartRound();
  DropLikeAPlayer(f, 40);
  game::GFruitCreator::maxFruitCreate(5);
  DropLikeAPlayer(f, 20);
  const double settle = SecondsToSettle(f, 10);
  // A fruit grown by a merge pushes its neighbours aside over up to 2 s instead of popping them
  // in a step, so a pile still moves that long after its last merge (the p99 of the time to rest
  // after a landing over 300 traced rounds is 4.7 s).
  EXPECT_LT(settle, 4.5);

  std::map<GFruit*, Vector2> before;
  for (GFruit* fruit : f.Fruits()) before[fruit] = fruit->transform().position().xy();
  f.Seconds(3);
  float moved = 0;
  for (GFruit* fruit : f.Fruits())
    if (before.count(fruit))
      moved = std::max(moved, (fruit->transform().position().xy() - before[fruit]).Length());
  // No jitter: a pile at rest may still creep a little while its last fruits come to sleep
  // (0.012 units over 2 s in this pile), never by a pixel at a 540-px-wide window.
  EXPECT_LT(moved, 0.02f);
}

TEST(GameScenePlayFeelTest, AFruitRollingDownASlopeThroughTheZoneDoesNotEndTheRound) {
  GameSceneFixture f;
  f.StartRound();
  game::GBowl& bowl = f.bowl();
  const float zoneY = f.zone().transform().position().y;
  // A slope whose top lies inside the zone band, like the flank of a tall pile.
  platform::GameObject& slope = f.engine().CreateObject("Slope");
  slope.transform().setPosition({-2.5f, zoneY - 0.9f, 0});
  slope.transform().setRotation(-25);
  slope.AddComponent<platform::BoxCollider2D>().setSize({4, 0.2f});
  // A landed fruit above the danger height keeps the zone shown.
  platform::GameObject& ledge = f.engine().CreateObject("Ledge");
  ledge.transform().setPosition({3.8f, bowl.dangerHeight() + 1, 0});
  ledge.AddComponent<platform::BoxCollider2D>().setSize({1.5f, 0.2f});
  f.DropFruit(1, {3.8f, bowl.dangerHeight() + 1.5f});
  ASSERT_TRUE(f.RunUntil([&] { return f.engine().Find("DeathZone") != nullptr; }, 3));

  for (int kind : {1, 3, 5}) {
    SCOPED_TRACE(kind);
    GFruit& fruit = f.DropFruit(kind, {-3.8f, zoneY + 0.3f});
    float longest = 0;
    for (int i = 0; i < 6 * 60; ++i) {
      f.Frames(1);
      longest = std::max(longest, f.zone().SecondsOf(fruit));
    }
    EXPECT_LT(longest, 0.75f * v::kMaxDuration);
    EXPECT_TRUE(game::GameManager::GameStart());
    platform::Destroy(fruit.gameObject());
    f.Frames(1);
  }
}

} // namespace

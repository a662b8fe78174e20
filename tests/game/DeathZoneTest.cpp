/*
 * Plays rounds in a scene fixture to pin down when something lingering in the danger zone ends the
 * round and when it must not. A test first brings the zone into view with a fruit landed on a
 * ledge, then puts a weightless body at the zone's height and watches what the zone counts.
 * SecondsOf gives -1 for a fruit the zone does not hold, and otherwise the seconds counted so far.
 * Whether a round runs is static state in GameManager, so StartRound has to come first wherever
 * counting is expected.
 */
#include <gtest/gtest.h>

#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "platform/physics2d/BoxCollider2D.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GameManager;
using game::GFruit;
using platform::Vector2;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

constexpr float kExactDelta = 1.0f / 64; // sums of it are exact, so the limit can be met exactly

// Find passes over a hidden zone although f.zone() still reaches it, so null here means hidden,
// not missing.
bool ZoneShown(GameSceneFixture& f) { return f.engine().Find("DeathZone") != nullptr; }

// A landed fruit on a ledge above the danger height keeps the zone shown, as a tall pile would.
void ShowZone(GameSceneFixture& f) {
  const float danger = f.bowl().dangerHeight();
  platform::GameObject& ledge = f.engine().CreateObject("Ledge");
  // The ledge's top lies at danger + 1.6, so the fruit falls a short way and comes to rest above
  // the danger height. At x = 3.5 the pair stays clear of the fruits held at x = -3.
  ledge.transform().setPosition({3.5f, danger + 1.5f, 0});
  ledge.AddComponent<platform::BoxCollider2D>().setSize({2, 0.2f});
  f.DropFruit(1, {3.5f, danger + 2.5f});
  ASSERT_TRUE(f.RunUntil([&] { return ZoneShown(f); }, 3));
}

// A fruit held still in the air (no gravity) at `world`.
GFruit& Hold(GameSceneFixture& f, Vector2 world) {
  GFruit& fruit = f.MakeFruit(1, world);
  // Gravity goes off before Throw, which makes the body dynamic and enables the collider. The zone
  // can then notice the fruit, yet it never starts to fall.
  fruit.gameObject().GetComponent<platform::Rigidbody2D>()->setGravityScale(0);
  fruit.Throw();
  return fruit;
}

// The height is read on each call because the zone can be moved during a round.
Vector2 InZone(GameSceneFixture& f) { return {-3, f.zone().transform().position().y}; }

void MoveTo(GFruit& fruit, Vector2 p) { fruit.transform().setPosition({p.x, p.y, 0}); }

TEST(DeathZoneTest, AFruitExactlyAtTheLimitStaysAndTheFirstFramePastItEndsTheRound) {
  GameSceneFixture f;
  f.StartRound();
  ShowZone(f);
  f.log().Clear();
  GFruit& fruit = Hold(f, InZone(f));
  game::DeathZone& zone = f.zone();
  ASSERT_TRUE(f.RunUntil([&] { return zone.SecondsOf(fruit) >= 0; }, 0.1f, kExactDelta));
  EXPECT_EQ(f.log().Count("Death Zone TriggerEnter with : Fruit(Clone) count : 1"), 1);
  // Stops on the first frame that reaches the limit. The equality below holds because the steps of
  // 1/64 land on the limit itself, which shows that the comparison is strict: the round survives
  // this frame and ends on the next.
  ASSERT_TRUE(f.RunUntil([&] { return zone.SecondsOf(fruit) >= v::kMaxDuration; }, 4, kExactDelta));
  EXPECT_EQ(zone.SecondsOf(fruit), v::kMaxDuration);
  EXPECT_TRUE(GameManager::GameStart());
  f.Frames(1, kExactDelta);
  EXPECT_FALSE(GameManager::GameStart());
  EXPECT_TRUE(zone.gFruitInZone.empty());
}

TEST(DeathZoneTest, HidingTheZoneDropsItsEntriesSoAFruitThatLeftMeanwhileDoesNotCount) {
  GameSceneFixture f;
  f.StartRound();
  ShowZone(f);
  GFruit& fruit = Hold(f, InZone(f));
  game::DeathZone& zone = f.zone();
  f.Seconds(v::kMaxDuration - 0.5f);
  ASSERT_GT(zone.SecondsOf(fruit), 0);
  // Hiding the zone must clear its entries at once, since it may not hear a fruit leave while
  // hidden.
  f.InFrame([&] { f.dropper().ShowFruitStarLine(false); });
  EXPECT_EQ(zone.SecondsOf(fruit), -1) << "the hidden zone heard the leave";
  MoveTo(fruit, InZone(f) - Vector2{0, 2});
  f.Frames(3);
  f.InFrame([&] { f.dropper().ShowFruitStarLine(true); });
  // A kept entry would have needed only about half a second more to reach the limit, so one second
  // is enough to expose it.
  f.Seconds(1);
  EXPECT_TRUE(GameManager::GameStart()) << "no stale entry ends the round";
}

TEST(DeathZoneTest, LeavingAndComingBackStartsTheCountAgain) {
  GameSceneFixture f;
  f.StartRound();
  ShowZone(f);
  GFruit& fruit = Hold(f, InZone(f));
  game::DeathZone& zone = f.zone();
  f.Seconds(v::kMaxDuration - 0.5f);
  EXPECT_GT(zone.SecondsOf(fruit), v::kMaxDuration - 0.6f);
  f.log().Clear();
  MoveTo(fruit, InZone(f) - Vector2{0, 2});
  f.Frames(3);
  EXPECT_EQ(zone.SecondsOf(fruit), -1);
  EXPECT_EQ(f.log().Count("Death Zone TriggerEXit with : Fruit(Clone) count : 0"), 1);
  MoveTo(fruit, InZone(f));
  f.Frames(3);
  // Three frames after the return the count is still near zero, so it began anew instead of going
  // on from almost kMaxDuration.
  EXPECT_LT(zone.SecondsOf(fruit), 0.1f);
  f.Seconds(v::kMaxDuration - 0.5f);
  EXPECT_TRUE(GameManager::GameStart());
  // Brings the second stay to a little over kMaxDuration, counted from the return alone.
  f.Seconds(0.6f);
  EXPECT_FALSE(GameManager::GameStart());
}

TEST(DeathZoneTest, IgnoresCollidersOfOtherLayersWithoutALogLine) {
  GameSceneFixture f;
  f.StartRound();
  ShowZone(f);
  f.log().Clear();
  // The new object is given no layer, but it has a body and a collider, so it does overlap the
  // zone. It stays longer than the limit and then leaves, which exercises both the enter and the
  // exit path.
  platform::GameObject& stranger = f.engine().CreateObject("Stranger");
  stranger.transform().setPosition({InZone(f).x, InZone(f).y, 0});
  stranger.AddComponent<platform::Rigidbody2D>().setGravityScale(0);
  stranger.AddComponent<platform::CircleCollider2D>().setRadius(0.3f);
  f.Seconds(v::kMaxDuration + 1);
  stranger.transform().setPosition({-3, -2, 0});
  f.Frames(3);
  EXPECT_FALSE(f.log().Contains("Death Zone"));
  EXPECT_TRUE(f.zone().gFruitInZone.empty());
  EXPECT_TRUE(GameManager::GameStart());
}

TEST(DeathZoneTest, CountsNothingWhileNoRoundIsRunning) {
  GameSceneFixture f; // on the start screen
  ShowZone(f);
  GFruit& fruit = Hold(f, InZone(f));
  f.Seconds(v::kMaxDuration + 2);
  // Zero, not -1: the zone has registered the fruit but does not advance its count.
  EXPECT_EQ(f.zone().SecondsOf(fruit), 0);
  EXPECT_FALSE(GameManager::GameStart());
  EXPECT_TRUE(ZoneShown(f));
}

} // namespace

/*
 * Drives the dropper with simulated touches to check aiming, dropping, the choice of the next kind
 * and the showing of the danger zone. The waiting fruit is nextGFruit: a held touch steers it, and
 * a release empties nextGFruit at once, shortly before the fruit starts to fall. A new fruit takes
 * its place after a delay, during which touches must have no effect. Its kind is drawn up to
 * maxFruitCreate, static state that merges raise, and no higher than the dropper's own limit.
 */
#include <gtest/gtest.h>

#include <set>

#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "platform/physics2d/BoxCollider2D.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GFruit;
using game::GFruitCreator;
using platform::Ref;
using platform::Vector2;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

constexpr float kTouchY = 900; // screen pixels: the middle of the play area

// Uses the same height as the touches, so the expected x comes from the same screen point the
// dropper receives.
float WorldX(float screenX) {
  return platform::Camera::main()->ScreenToWorldPoint({screenX, kTouchY, 0}).x;
}

// Demands both signs of a fruit not yet thrown: a kinematic body and a disabled collider.
bool Waiting(const GFruit& fruit) {
  return fruit.gameObject().GetComponent<platform::Rigidbody2D>()->isKinematic() &&
         !fruit.collider->enabled();
}

// Taps at `screenX` and plays on until the next waiting fruit is there; the dropped fruit is
// taken out as soon as it falls, so that the bowl stays empty. Returns the next fruit's kind.
int DropAndDraw(GameSceneFixture& f, float screenX) {
  GFruitCreator& d = f.dropper();
  // Kept as a Ref because the fruit is destroyed below, and to tell it from its successor.
  Ref<GFruit> dropped = d.nextGFruit;
  f.Press({screenX, kTouchY});
  f.Release({screenX, kTouchY});
  // The fall begins a moment after the release, so the fruit is removed only once it has really
  // been thrown. EXPECT is used because the ASSERT macros need a function that returns void.
  EXPECT_TRUE(f.RunUntil([&] { return dropped && !Waiting(*dropped); }, 1));
  if (dropped) platform::Destroy(dropped->gameObject());
  EXPECT_TRUE(f.RunUntil([&] { return d.nextGFruit && d.nextGFruit != dropped; }, 2));
  // Zero is not a kind the callers expect, so a draw that failed also shows up in their
  // comparisons.
  return d.nextGFruit ? d.nextGFruit->index() : 0;
}

TEST(GFruitCreatorTest, AimsTheWaitingFruitInsideBothWallsAndDropsItWhereReleased) {
  GameSceneFixture f;
  f.StartRound();
  GFruitCreator& d = f.dropper();
  GFruit& fruit = *d.nextGFruit;
  const float r = fruit.radius();
  const game::GBowl& bowl = f.bowl();
  const float spawnY = bowl.nextFruitPos().y;
  EXPECT_NEAR(fruit.transform().position().x, 0, 1e-5);
  EXPECT_EQ(fruit.transform().position().y, spawnY);
  EXPECT_TRUE(Waiting(fruit));

  f.Press({1, kTouchY});
  f.Frames(1);
  const float firstStep = fruit.transform().position().x;
  // A frame covers 10 * delta of the way left to the target, and the fruit starts at x = 0. With a
  // frame of 0.01 s the first step would be a tenth of the way to the clamped position, one radius
  // inside the wall.
  EXPECT_NEAR(firstStep, (bowl._Left_down.x + r) * 10 * GameSceneFixture::kDelta, 1e-4);
  // The approach slows as the distance shrinks, so it gets two seconds to come within the
  // tolerance.
  f.Seconds(2);
  EXPECT_NEAR(fruit.transform().position().x, bowl._Left_down.x + r, 1e-4);
  EXPECT_EQ(fruit.transform().position().y, spawnY);
  f.Move({1079, kTouchY});
  f.Seconds(2);
  EXPECT_NEAR(fruit.transform().position().x, bowl._right_down.x - r, 1e-4);
  EXPECT_TRUE(Waiting(fruit));

  f.Release({1079, kTouchY});
  f.Frames(1);
  EXPECT_FALSE(d.nextGFruit); // aiming stops at once
  // The local reference still follows the fruit after the dropper has let go of it. It must fall
  // from where it was aimed, without drifting in the meantime.
  ASSERT_TRUE(f.RunUntil([&] { return !Waiting(fruit); }, 0.2f));
  EXPECT_NEAR(fruit.transform().position().x, bowl._right_down.x - r, 1e-5);
  EXPECT_NEAR(fruit.transform().position().y, spawnY, 1e-3);
}

TEST(GFruitCreatorTest, AReleaseWithoutAPressFrameDropsAtTheReleasePoint) {
  GameSceneFixture f;
  f.StartRound();
  Ref<GFruit> fruit = f.dropper().nextGFruit;
  f.Press({300, kTouchY});
  // Both events arrive before a frame has run, so there is no aiming step. The fruit must still
  // drop at the touched x and not at the centre or part of the way there.
  f.Release({300, kTouchY});
  f.Frames(1);
  EXPECT_FALSE(f.dropper().nextGFruit);
  ASSERT_TRUE(f.RunUntil([&] { return !Waiting(*fruit); }, 0.2f));
  EXPECT_NEAR(fruit->transform().position().x, WorldX(300), 1e-4);
}

TEST(GFruitCreatorTest, TouchesNeitherAimNorDropWhileNoFruitWaits) {
  GameSceneFixture f;
  f.StartRound();
  GFruitCreator& d = f.dropper();
  Ref<GFruit> first = d.nextGFruit;
  f.Press({540, kTouchY});
  f.Release({540, kTouchY});
  f.Frames(5);
  ASSERT_FALSE(d.nextGFruit);
  // Remembers the first fruit's x, to show that the following gesture no longer steers it.
  const float fallX = first->transform().position().x;
  // A whole gesture while the next fruit is being prepared.
  f.Press({100, kTouchY});
  f.Frames(3);
  f.Move({950, kTouchY});
  f.Frames(3);
  f.Release({950, kTouchY});
  f.Frames(1);
  EXPECT_NEAR(first->transform().position().x, fallX, 1e-4);
  ASSERT_TRUE(f.RunUntil([&] { return static_cast<bool>(d.nextGFruit); }, v::kDelayToCreateFruit));
  GFruit& next = *d.nextGFruit;
  // Ten frames give a remembered touch the chance to move or drop the new fruit. It must stay at
  // the centre, still waiting.
  f.Frames(10);
  EXPECT_EQ(d.nextGFruit.get(), &next);
  EXPECT_TRUE(Waiting(next));
  EXPECT_NEAR(next.transform().position().x, f.bowl().nextFruitPos().x, 1e-5);
}

TEST(GFruitCreatorTest, DropsOnlyKindOneUntilMergingWidensTheRangeUpToTheLimit) {
  GameSceneFixture::Options options;
  // A fixed seed makes the draws below repeatable.
  options.seed = 7;
  GameSceneFixture f(options);
  f.StartRound();
  const float xs[] = {200, 540, 880};
  // Dropped fruits are removed as they start to fall, so they cannot merge and widen the range.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(DropAndDraw(f, xs[i % 3]), 1);

  // A real merge of two kind-2 fruits makes kind 3.
  const float floorY = f.bowl()._Left_down.y + 1.2f;
  // The second fruit starts one unit above this one at the same x and falls onto it.
  GFruit& low = f.DropFruit(2, {-3, floorY + 0.4f});
  f.DropFruit(2, {-3, floorY + 1.4f});
  ASSERT_TRUE(f.RunUntil([&] { return low.index() == 3; }, 3));
  // Making kind 3 raises the highest kind that may be drawn from 1 to 3.
  EXPECT_EQ(GFruitCreator::maxFruitCreate(), 3);
  std::set<int> kinds;
  for (int i = 0; i < 40; ++i) kinds.insert(DropAndDraw(f, xs[i % 3]));
  EXPECT_EQ(kinds, (std::set<int>{1, 2, 3}));

  // Kinds above the dropper's limit are never dropped.
  GFruitCreator::maxFruitCreate(9);
  kinds.clear();
  for (int i = 0; i < 60; ++i) kinds.insert(DropAndDraw(f, xs[i % 3]));
  EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4, 5}));
}

TEST(GFruitCreatorTest, ShowsTheDangerZoneWithinAFifthOfASecondOfALandedFruitAboveTheHeight) {
  GameSceneFixture f;
  f.StartRound();
  const float danger = f.bowl().dangerHeight();
  platform::GameObject& ledge = f.engine().CreateObject("Ledge");
  ledge.transform().setPosition({3, danger + 1.5f, 0});
  ledge.AddComponent<platform::BoxCollider2D>().setSize({2, 0.2f});

  // Starts above the danger height, so a check that ignored landing would show the zone during the
  // fall.
  GFruit& fruit = f.DropFruit(1, {3, danger + 4});
  game::GFMarge& merge = *fruit.gameObject().GetComponent<game::GFMarge>();
  // Falling above the danger height does not count.
  ASSERT_TRUE(f.RunUntil([&] { return merge.hasCollision; }, 3));
  EXPECT_FALSE(f.engine().Find("DeathZone"));
  const double landed = f.engine().time;
  ASSERT_TRUE(f.RunUntil([&] { return f.engine().Find("DeathZone") != nullptr; }, 1));
  // The zone may follow the landing by up to 0.2 s, and the extra one and a half frames allow for
  // times seen only at frame ends.
  EXPECT_LE(f.engine().time - landed, 0.2 + 1.5 * GameSceneFixture::kDelta);
  f.Seconds(1);
  EXPECT_TRUE(f.engine().Find("DeathZone"));

  // Removing the only high fruit must hide the zone again within the same delay.
  platform::Destroy(fruit.gameObject());
  const double gone = f.engine().time;
  ASSERT_TRUE(f.RunUntil([&] { return f.engine().Find("DeathZone") == nullptr; }, 1));
  EXPECT_LE(f.engine().time - gone, 0.2 + 1.5 * GameSceneFixture::kDelta);
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/MoveToPosition.h"
#include "game/SpriteIndex.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GameManager;
using game::GFMarge;
using game::GFruit;
using platform::Ref;
using platform::Vector2;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

// The floor sprite is 1.2 units tall, so its top is 0.6 times the scale above its centre.
float FloorTop(GameSceneFixture& f) {
  const platform::GameObject& floor = *f.bowl().floor;
  return floor.transform().position().y + 0.6f * floor.transform().localScale().y;
}

// A fruit's collider is half as wide as its sprite, so this gives the radius before the fruit
// exists, which is needed to place it.
float RadiusOf(int kind) { return game::SpriteIndex::GetSpriteOfNumber(kind)->bounds().size.x / 2; }

// The fruits in the bowl, the waiting one left out, by kind.
std::vector<int> KindsInBowl(GameSceneFixture& f) {
  std::vector<int> kinds;
  // The waiting fruit is one of Fruits() too and would add its own kind. Sorting then makes the
  // result independent of the order in which the fruits are listed.
  for (GFruit* fruit : f.Fruits())
    if (fruit != f.dropper().nextGFruit.get()) kinds.push_back(fruit->index());
  std::sort(kinds.begin(), kinds.end());
  return kinds;
}

TEST(GFMargeTest, TheLowerOfTwoKindThreeFruitsBecomesKindFourAfterTheSlide) {
  GameSceneFixture f;
  f.StartRound();
  const float r = RadiusOf(3);
  // Held as a Ref, which turns null once the object is destroyed. The gap of 0.01 keeps the fruit
  // from overlapping the floor at the start.
  Ref<GFruit> low = platform::RefTo(&f.DropFruit(3, {1, FloorTop(f) + r + 0.01f}));
  f.Seconds(0.5f);
  EXPECT_EQ(GameManager::Score(), 0);
  // Centres three radii apart leave a gap of about one radius, so the contact comes from a real
  // fall. The slight sideways offset makes it a little off-centre.
  Ref<GFruit> high =
      platform::RefTo(&f.DropFruit(3, {1.1f, low->transform().position().y + 3 * r}));

  ASSERT_TRUE(f.RunUntil([] { return GameManager::Score() == 3; }, 2));
  // The score is paid at contact while the survivor still has its old kind, so this moment starts
  // the clock for the slide.
  const double contact = f.engine().time;
  EXPECT_EQ(low->index(), 3);
  ASSERT_TRUE(high);
  // The absorbed fruit slides into the survivor untouchable.
  EXPECT_EQ(high->gameObject().GetComponent<GFMarge>(), nullptr);
  EXPECT_EQ(high->gameObject().GetComponent<platform::CircleCollider2D>(), nullptr);
  EXPECT_EQ(high->gameObject().GetComponent<platform::Rigidbody2D>(), nullptr);
  EXPECT_NE(high->gameObject().GetComponent<game::MoveToPosition>(), nullptr);
  EXPECT_TRUE(low->gameObject().GetComponent<GFMarge>()->_onMarge);

  ASSERT_TRUE(f.RunUntil([&] { return low->index() == 4; }, 1));
  // Both moments are seen only at frame ends, hence the tolerance of one and a half frames.
  EXPECT_NEAR(f.engine().time - contact, v::kMargeDuration, 1.5 * GameSceneFixture::kDelta);
  platform::GameObject* splash = f.engine().Find("Splash(Clone)");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->GetComponent<platform::SpriteRenderer>()->sprite,
            game::SpriteIndex::GetSplashOfNumber(3));
  EXPECT_NEAR(low->radius(), RadiusOf(4), 1e-6);
  // Grows from the size it had (or the start scale, if that is larger), never from less.
  EXPECT_FLOAT_EQ(low->transform().localScale().x,
                  std::max(v::kFruitStartScale, RadiusOf(3) / RadiusOf(4)));
  f.Frames(1);
  EXPECT_FALSE(high);
  f.Seconds(v::kUpdateDuration + 0.1f);
  EXPECT_FLOAT_EQ(low->transform().localScale().x, 1);
  EXPECT_FALSE(low->gameObject().GetComponent<GFMarge>()->_onMarge);
  EXPECT_EQ(GameManager::Score(), 3);
  EXPECT_EQ(KindsInBowl(f), std::vector<int>{4});
  f.Seconds(1);
  EXPECT_FALSE(f.engine().Find("Splash(Clone)")); // shown for one second
}

TEST(GFMargeTest, ThreeKindTwoFruitsTouchingAtOnceMergeOnlyOnce) {
  GameSceneFixture f;
  f.StartRound();
  const float r = RadiusOf(2);
  const float y = FloorTop(f) + r + 0.005f;
  // Centres 1.98 radii apart make a and b overlap. The third is about 1.97 radii from either,
  // since the root of 0.99² + 1.7² is 1.967, so the three pairs touch from the first physics step.
  GFruit& a = f.MakeFruit(2, {-0.99f * r, y});
  GFruit& b = f.MakeFruit(2, {0.99f * r, y});
  GFruit& c = f.MakeFruit(2, {0, y + 1.7f * r});
  // Fruits hang with their colliders off until thrown. Throwing them in the same frame lets the
  // contacts arrive together.
  a.Throw();
  b.Throw();
  c.Throw();
  f.Seconds(1.5f);
  // One merge of kind 2 pays 2. If the third fruit had been taken as well, the score or the
  // remaining kinds would differ.
  EXPECT_EQ(GameManager::Score(), 2);
  EXPECT_EQ(KindsInBowl(f), (std::vector<int>{2, 3}));
}

TEST(GFMargeTest, TwoFruitsOfTheLargestKindScoreOnceAndStay) {
  GameSceneFixture f;
  f.StartRound();
  const int top = game::GFruitCreator::maxIndex();
  const float r = RadiusOf(top);
  const float y = FloorTop(f) + r + 0.01f;
  // The centres are 0.1 less than two radii apart, so the fruits overlap as soon as they are
  // thrown.
  GFruit& a = f.MakeFruit(top, {-r + 0.05f, y});
  GFruit& b = f.MakeFruit(top, {r - 0.05f, y});
  a.Throw();
  b.Throw();
  ASSERT_TRUE(f.RunUntil([] { return GameManager::Score() > 0; }, 1));
  EXPECT_EQ(GameManager::Score(), top);
  f.Seconds(2);
  // They go on touching for two seconds without paying again, because both lose their GFMarge
  // component.
  EXPECT_EQ(GameManager::Score(), top);
  EXPECT_EQ(KindsInBowl(f), (std::vector<int>{top, top}));
  EXPECT_EQ(a.gameObject().GetComponent<GFMarge>(), nullptr);
  EXPECT_EQ(b.gameObject().GetComponent<GFMarge>(), nullptr);
}

// Sleeping bodies report no stays. A merge that lasts longer than a pile takes to fall asleep
// keeps the survivor awake while it grows, to the end of the merge: a fruit of its new kind that
// it grew against is still heard and merged with.
TEST(GFMargeTest, AMergeLongerThanAPileTakesToSleepStillMergesWithTheSameKindBesideIt) {
  GameSceneFixture f;
  f.StartRound();
  GFruit& survivor = f.DropFruit(3, {0, FloorTop(f) + RadiusOf(3) + 0.01f});
  // Close enough that the survivor, grown to kind four, presses against it.
  f.DropFruit(4, {RadiusOf(3) + RadiusOf(4) + 0.05f, FloorTop(f) + RadiusOf(4) + 0.01f});
  f.Seconds(1.5f);
  // It is not fixed here which fruit will survive, so the long growth is set on those present and
  // again on the one dropped next.
  for (GFruit* fruit : f.Fruits()) fruit->gameObject().GetComponent<GFMarge>()->updateDuration = 2;
  GFruit& dropped = f.DropFruit(3, {-0.05f, survivor.transform().position().y + 3 * RadiusOf(3)});
  dropped.gameObject().GetComponent<GFMarge>()->updateDuration = 2;
  ASSERT_TRUE(f.RunUntil([] { return GameManager::Score() == 3; }, 2));
  ASSERT_TRUE(f.RunUntil([&] { return survivor.index() == 4; }, 1));
  GFMarge& merge = *survivor.gameObject().GetComponent<GFMarge>();
  auto& body = *survivor.gameObject().GetComponent<platform::Rigidbody2D>();
  bool sleptWhileMerging = false;
  ASSERT_TRUE(f.RunUntil(
      [&] {
        // The condition runs while the simulation advances, so it doubles as a sampler. The flag
        // stays set once the body has been seen asleep during the merge.
        sleptWhileMerging = sleptWhileMerging || (merge._onMarge && body.IsSleeping());
        return !merge._onMarge;
      },
      2.5f));
  EXPECT_FALSE(sleptWhileMerging);
  // The first merge paid 3 and the one with the neighbour pays 4, leaving a single fruit of kind
  // 5.
  EXPECT_TRUE(f.RunUntil([] { return GameManager::Score() == 3 + 4; }, 1))
      << "the two fruits of kind four rest side by side unmerged";
  f.Seconds(1);
  EXPECT_EQ(KindsInBowl(f), std::vector<int>{5});
}

// Two fruits of a kind resting side by side a hair apart have no contact in the physics, yet look
// touching to a player: closer than the merge's touch gap, they merge as touching fruits do.
TEST(GFMargeTest, TwoFruitsOfAKindRestingAHairApartMergeAsTouchingOnesDo) {
  struct Case {
    float gap;      // between the two circles, world units
    float touchGap; // the fruits' own
    bool merges;
  };
  const Case cases[] = {
      {0.005f, v::kMergeTouchGap, true},
      {0.005f, 0, false}, // the physics alone: no contact between them
      {3 * v::kMergeTouchGap, v::kMergeTouchGap, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << ", touch gap " << c.touchGap);
    GameSceneFixture f;
    f.StartRound();
    const float r = RadiusOf(2), y = FloorTop(f) + r + 0.001f;
    GFruit& left = f.DropFruit(2, {-r - c.gap / 2, y});
    GFruit& right = f.DropFruit(2, {r + c.gap / 2, y});
    for (GFruit* fruit : {&left, &right})
      fruit->gameObject().GetComponent<GFMarge>()->touchGap = c.touchGap;
    const bool merged = f.RunUntil([] { return GameManager::Score() > 0; }, 2);
    EXPECT_EQ(merged, c.merges);
    if (!c.merges) {
      const float apart =
          (right.transform().position() - left.transform().position()).xy().Length();
      EXPECT_GT(apart, 2 * r) << "they came to touch: the case proves nothing";
      continue;
    }
    EXPECT_EQ(GameManager::Score(), 2);
    ASSERT_TRUE(f.RunUntil([&] { return KindsInBowl(f) == std::vector<int>{3}; }, 1));
    // One merge for the pair: the survivor is busy until its growth ends, then stays alone.
    f.Seconds(1);
    EXPECT_EQ(GameManager::Score(), 2);
    EXPECT_EQ(KindsInBowl(f), std::vector<int>{3});
  }
}

TEST(GFMargeTest, FruitsOfDifferentKindsOnlyRestOnEachOther) {
  GameSceneFixture f;
  f.StartRound();
  GFruit& low = f.DropFruit(3, {0, FloorTop(f) + RadiusOf(3) + 0.01f});
  f.DropFruit(2, {0.1f, low.transform().position().y + 2});
  f.Seconds(2);
  EXPECT_EQ(GameManager::Score(), 0);
  EXPECT_EQ(KindsInBowl(f), (std::vector<int>{2, 3}));
}

TEST(GFMargeTest, TouchingTheWallsDoesNotLandAFruitButTheFloorDoes) {
  GameSceneFixture f;
  f.StartRound();
  const float r = RadiusOf(2);
  GFruit& fruit = f.MakeFruit(2, {f.bowl()._Left_down.x + r + 0.05f, 0});
  auto& body = *fruit.gameObject().GetComponent<platform::Rigidbody2D>();
  fruit.Throw();
  // Gravity and velocity are set after Throw because the body is kinematic until then. No frame
  // passes in between, so the fruit has not fallen yet.
  body.setGravityScale(0);
  body.setVelocity({-3, 0});
  GFMarge& merge = *fruit.gameObject().GetComponent<GFMarge>();
  f.Seconds(0.5f);
  // The fruit started at -3, so a speed of zero or more shows that the wall stopped or turned it.
  EXPECT_GE(body.velocity().x, 0); // it hit the wall
  EXPECT_FALSE(merge.hasCollision);
  body.setGravityScale(1);
  ASSERT_TRUE(f.RunUntil([&] { return merge.hasCollision; }, 3));
  // hasCollision must come with the fruit resting one radius above the floor, not somewhere along
  // the wall.
  EXPECT_NEAR(fruit.transform().position().y, FloorTop(f) + r, 0.05f);
}

} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "game/AudioManager.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/ScaleTo.h"
#include "game/SpriteIndex.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GFruit;
using testsupport::GameSceneFixture;

platform::AudioSource& SourceOf(const char* name) {
  for (auto& s : game::AudioManager::instance->sounds)
    if (s.name == name) return *s.source;
  throw std::runtime_error(name);
}

TEST(GFruitTest, TakesItsPictureAndColliderFromItsKindAndHangsUntilThrown) {
  GameSceneFixture f;
  GFruit& fruit = f.MakeFruit(3, {0, 0});
  EXPECT_EQ(fruit._spriteR->sprite, game::SpriteIndex::GetSpriteOfNumber(3));
  EXPECT_FLOAT_EQ(fruit.radius(), 0.46f); // the sprite is 0.92 units wide
  auto& body = *fruit.gameObject().GetComponent<platform::Rigidbody2D>();
  EXPECT_TRUE(body.isKinematic());
  EXPECT_FALSE(fruit.collider->enabled());
  f.Seconds(0.5f);
  EXPECT_EQ(fruit.transform().position().y, 0);
  fruit.Throw();
  EXPECT_FALSE(body.isKinematic());
  EXPECT_TRUE(fruit.collider->enabled());
  f.Seconds(0.2f);
  EXPECT_LT(fruit.transform().position().y, 0);

  // Half the width of whatever sprite it shows.
  auto wide = std::make_shared<platform::Sprite>();
  wide->rect = {0, 0, 120, 40};
  fruit._spriteR->sprite = wide;
  fruit.CircleColliderResize();
  EXPECT_FLOAT_EQ(fruit.radius(), 0.6f);
}

TEST(GFruitTest, GrowingIntoTheLargestKindPlaysTheJingleAndOnlyThat) {
  GameSceneFixture f;
  const int top = game::GFruitCreator::maxIndex();
  GFruit& small = f.MakeFruit(4, {-2, 0});
  small.UpgradeFruit(0.2f);
  EXPECT_EQ(small.index(), 5);
  EXPECT_EQ(game::GFruitCreator::maxFruitCreate(), 5);
  EXPECT_FALSE(SourceOf("maxUpgradeFruit").isPlaying());
  EXPECT_NE(small.gameObject().GetComponent<game::ScaleTo>(), nullptr);

  GFruit& big = f.MakeFruit(top - 1, {2, 0});
  big.UpgradeFruit(0.2f);
  EXPECT_EQ(big.index(), top);
  EXPECT_TRUE(SourceOf("maxUpgradeFruit").isPlaying());
  // The largest kind grows no further, but still plays its growing animation.
  f.Seconds(0.5f);
  big.UpgradeFruit(0.2f);
  EXPECT_EQ(big.index(), top);
  EXPECT_NE(big.gameObject().GetComponent<game::ScaleTo>(), nullptr);
}

// An upgraded fruit grows from its old size, never from less: a fruit that shrank first would let
// the pile fall into the room of the merge and then have to push it back out of itself.
TEST(GFruitTest, AnUpgradedFruitGrowsFromTheSizeItHadToItsNewKindsSize) {
  GameSceneFixture f;
  const int top = game::GFruitCreator::maxIndex();
  for (int kind = 1; kind < top; ++kind) {
    SCOPED_TRACE(kind);
    GFruit& fruit = f.MakeFruit(kind, {0, 0});
    fruit.Throw();
    f.Frames(1);
    const float before = fruit.collider->simulatedRadius();
    fruit.UpgradeFruit(0.2f);
    const float after = fruit.radius();
    float smallest = after, largest = 0;
    for (int i = 0; i < 20; ++i) {
      f.Frames(1);
      smallest = std::min(smallest, fruit.collider->simulatedRadius());
      largest = std::max(largest, fruit.collider->simulatedRadius());
    }
    EXPECT_GE(smallest, before * 0.999f);
    EXPECT_LT(smallest, after); // it does grow
    EXPECT_NEAR(fruit.collider->simulatedRadius(), after, 1e-4f);
    EXPECT_LE(largest, after * (1 + 1e-4f) + 1e-4f) << "the collider pops past the new size";
    platform::Destroy(fruit.gameObject());
    f.Frames(1);
  }
  // A start scale above the old size still counts.
  const platform::Vector3 start = GFruit::UpgradeStartScale({0.9f, 0.9f, 1}, {1, 1, 1}, 0.5f, 1.0f);
  EXPECT_FLOAT_EQ(start.x, 0.9f);
  EXPECT_FLOAT_EQ(start.y, 0.9f);
}

} // namespace

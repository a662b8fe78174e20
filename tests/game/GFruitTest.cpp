#include <gtest/gtest.h>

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

} // namespace

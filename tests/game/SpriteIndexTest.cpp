/*
 * Checks how SpriteIndex turns sprite names into rows: the number after the first underscore is
 * the key, a fruit opens a row and a splash only joins one that exists. The tests build small
 * lists of named sprites in memory, except the last, which goes through the static lookups to the
 * packaged sprites. Names that break the rule throw during construction, and unknown numbers throw
 * on lookup.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/SpriteIndex.h"

namespace {

using game::SpriteIndex;

std::shared_ptr<platform::Sprite> Named(const std::string& name) {
  auto s = std::make_shared<platform::Sprite>();
  s->name = name;
  s->rect = {0, 0, 100, 100};
  return s;
}

SpriteIndex::SpriteList List(const std::vector<std::string>& names) {
  SpriteIndex::SpriteList out;
  for (auto& n : names) out.push_back(Named(n));
  return out;
}

TEST(SpriteIndexTest, KeysEachFruitByTheNumberAfterItsFirstUnderscoreAndAddsItsSplash) {
  SpriteIndex index(List({"Fruit_1", "Fruit_12_big", "Fruit_3"}),
                    List({"Splash_3", "Splash_12_wet"}));
  ASSERT_EQ(index.listSpritNumber.size(), 3u);
  EXPECT_EQ(index.Row(12).fruit->name, "Fruit_12_big");
  EXPECT_EQ(index.Row(12).splash->name, "Splash_12_wet");
  EXPECT_EQ(index.Row(3).splash->name, "Splash_3");
  EXPECT_EQ(index.Row(1).splash, nullptr); // a kind may have no splash
}

TEST(SpriteIndexTest, IgnoresASplashWithoutItsFruit) {
  SpriteIndex index(List({"Fruit_1"}), List({"Splash_42", "Splash_1"}));
  EXPECT_EQ(index.listSpritNumber.size(), 1u);
  EXPECT_EQ(index.Row(1).splash->name, "Splash_1");
  // A splash alone opens no row, and asking for a missing row throws instead of giving null.
  EXPECT_THROW(index.Row(42), std::runtime_error);
}

TEST(SpriteIndexTest, RefusesNamesThatBreakTheRuleAndRepeatedFruitNumbers) {
  const struct {
    std::vector<std::string> fruits, splashes;
  } bad[] = {
      {{"Fruit1"}, {}},             // no underscore
      {{"Fruit_x"}, {}},            // not a number
      {{"Fruit_"}, {}},             // empty number
      {{"Fruit_2a"}, {}},           // trailing letters
      {{"Fruit_2", "Other_2"}, {}}, // number taken twice
      {{"Fruit_2"}, {"Splash"}},    // the splash folder follows the same rule
      {{"Fruit_2"}, {"Splash_two"}},
  };
  for (const auto& c : bad) {
    // Every row has at least one fruit, so back() has an element to return. The splash is added
    // only where there is one.
    SCOPED_TRACE(c.fruits.back() + (c.splashes.empty() ? "" : " / " + c.splashes.back()));
    EXPECT_THROW(SpriteIndex(List(c.fruits), List(c.splashes)), std::runtime_error);
  }
}

TEST(SpriteIndexTest, ThePackagedCatalogueHasAFruitAndASplashForEveryKind) {
  // The kinds run from 1 to 11, so 12 and 0 below are the nearest numbers outside.
  for (int kind = 1; kind <= 11; ++kind) {
    SCOPED_TRACE(kind);
    ASSERT_NE(SpriteIndex::GetSpriteOfNumber(kind), nullptr);
    EXPECT_NE(SpriteIndex::GetSplashOfNumber(kind), nullptr);
  }
  EXPECT_THROW(SpriteIndex::GetSpriteOfNumber(12), std::runtime_error);
  EXPECT_THROW(SpriteIndex::GetSplashOfNumber(0), std::runtime_error);
}

} // namespace

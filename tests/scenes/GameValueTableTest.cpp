// The table of game values that --set changes: it names every value of scenes/GameSceneValues.h,
// and what it holds is what the game scene is built with.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "game/DeathZone.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "scenes/GameSceneValues.h"
#include "scenes/GameValueTable.h"
#include "support/GameSceneFixture.h"

namespace {

namespace v = scenes::game_values;
using scenes::GameValues;

TEST(GameValueTableTest, EveryValueOfTheHeaderCanBeSetByItsName) {
  std::ifstream header(std::string(FRUITMERGE_SOURCE_DIR) + "/scenes/GameSceneValues.h");
  std::stringstream text;
  text << header.rdbuf();
  const std::string source = text.str();
  // The capture group leaves out the leading k, and only constants spelled as inline constexpr
  // float or int are picked up.
  const std::regex constant(R"(inline constexpr (?:float|int) k(\w+) =)");
  std::set<std::string> inHeader;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), constant);
       it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1];
    // The header's kMaxDuration is captured as MaxDuration and becomes maxDuration, the table's
    // spelling. The inner cast is needed because std::tolower is undefined for negative char
    // values.
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    inHeader.insert(name);
  }
  // A header that could not be opened, or a pattern that no longer matches its style, yields an
  // empty set and stops the test here with a clear cause.
  ASSERT_GT(inHeader.size(), 20u);
  std::set<std::string> inTable;
  for (const auto& info : scenes::GameValueNames()) inTable.insert(info.name);
  EXPECT_EQ(inTable, inHeader) << "a value of the header is missing from the table, or so";
}

TEST(GameValueTableTest, DefaultsAreTheHeaderAndTextReadsBackToTheSameValues) {
  const GameValues defaults = GameValues::Defaults();
  EXPECT_EQ(defaults.maxDuration, v::kMaxDuration);
  EXPECT_EQ(defaults.cameraOrthographicSize, v::kCameraOrthographicSize);
  EXPECT_EQ(defaults.physicsSubSteps, v::kPhysicsSubSteps);
  EXPECT_EQ(defaults.newBestVolume, v::kNewBestVolume);
  // Every value written as text and set again gives the same bits: a recording keeps them.
  GameValues copy = GameValues::Defaults();
  // 1.1 has no exact float form, so this value shows whether the text carries enough digits to
  // restore the same bits.
  copy.maxDuration = 1.1f;
  copy.startingHammers = 7;
  GameValues back = GameValues::Defaults();
  for (const auto& info : scenes::GameValueNames())
    scenes::SetGameValue(back, info.name, scenes::GameValueText(copy, info.name));
  EXPECT_TRUE(back == copy);
  EXPECT_NE(scenes::GameValuesJson(copy).find("\"maxDuration\":1.10000002"), std::string::npos);
}

TEST(GameValueTableTest, TheSceneIsBuiltWithTheValuesInForce) {
  // The saved values are a copy while the next line takes a reference, so the edits below change
  // the shared table and not this backup.
  const GameValues saved = scenes::CurrentGameValues();
  GameValues& values = scenes::CurrentGameValues();
  scenes::SetGameValue(values, "maxDuration=1.5");
  scenes::SetGameValue(values, "maxFruitCanCreate=3");
  scenes::SetGameValue(values, "startingHammers=0");
  scenes::SetGameValue(values, "delayToCreateFruit=0.25");
  {
    // The values must be set before this line, because the fixture loads the scene in its
    // constructor. The inner scope destroys it before the second fixture is built.
    testsupport::GameSceneFixture f;
    EXPECT_FLOAT_EQ(f.zone().maxDuration, 1.5f);
    EXPECT_EQ(f.dropper().maxFruitCanCreate, 3);
    EXPECT_FLOAT_EQ(f.dropper().delayToCreateFruit, 0.25f);
    EXPECT_EQ(f.manager().hammerCount, 0);
  }
  // Restoring comes before the second fixture so that its scene is built with the defaults again,
  // and later tests in the process see them too.
  scenes::CurrentGameValues() = saved;
  testsupport::GameSceneFixture f;
  EXPECT_FLOAT_EQ(f.zone().maxDuration, v::kMaxDuration);
  EXPECT_EQ(f.manager().hammerCount, v::kStartingHammers);
}

// What --set refuses at its edges, and why; what it accepts there.
TEST(GameValueTableTest, BoundsHoldAtTheirEdgesWithTheReason) {
  struct Case {
    const char* assignment;
    const char* refusal; // part of the message; null when accepted
  };
  const Case cases[] = {
      // The documented minimums, held as floats.
      {"dangerBandHeight=0.01", nullptr},
      {"fruitStartScale=0.01", nullptr},
      {"fruitStartScale=0.0099", "must lie in 0.01 to 1, not 0.0099"},
      // The draw has five weights.
      {"maxFruitCanCreate=5", nullptr},
      {"maxFruitCanCreate=6", "weights for the kinds 1 to 5"},
      {"maxFruitCanCreate=11", "weights for the kinds 1 to 5"},
      // A view so wide that a round never ends, or the largest fruit does not fit.
      {"cameraOrthographicSize=16", nullptr},
      {"cameraOrthographicSize=100", "a round hardly ends"},
      {"cameraOrthographicSize=3", "wider than the bowl"},
      // Fruits that keep all their bounce leave the bowl.
      {"fruitBounciness=0.9", nullptr},
      {"fruitBounciness=1", "jump out of the bowl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    GameValues values = GameValues::Defaults();
    if (!c.refusal) {
      EXPECT_NO_THROW(scenes::SetGameValue(values, c.assignment));
      continue;
    }
    try {
      scenes::SetGameValue(values, c.assignment);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
    EXPECT_TRUE(values == GameValues::Defaults()); // nothing changed
  }
}

} // namespace

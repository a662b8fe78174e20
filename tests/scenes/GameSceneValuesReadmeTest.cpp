// The README's table of the game scene's values is what a designer reads; it must say what
// scenes/GameSceneValues.h holds, so a change of a value that forgets the table fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/GameSceneValues.h"

namespace {

namespace v = scenes::game_values;

// %g keeps at most six significant digits and drops trailing zeros, so a float widened to double
// still prints as written: 0.3f arrives as 0.300000012 and comes out as 0.3. Whole numbers take
// the same path, and 5 prints as 5.
std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Splits on bars and trims spaces, so "| a | b |" gives a and b. Nothing is added after the
// closing bar, because getline finds no characters left there. Blank cells inside a row are kept
// as empty strings, so later columns hold their position.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  std::string cell;
  std::getline(in, cell, '|'); // before the first bar
  while (std::getline(in, cell, '|')) {
    const size_t a = cell.find_first_not_of(' ');
    const size_t b = cell.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return out;
}

// The "setting" column of the table under "## The game scene's values", by its "value" column.
std::map<std::string, std::string> ReadmeSettings() {
  // If the file cannot be opened, the loop never runs and the map stays empty, which the
  // comparison in the test then reports.
  std::ifstream readme(std::string(FRUITMERGE_SOURCE_DIR) + "/README.md");
  std::map<std::string, std::string> out;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    // Each level-two heading decides afresh, so the next one ends the section. A "### " heading
    // does not match the prefix and leaves the section open.
    if (line.starts_with("## ")) inSection = line == "## The game scene's values";
    if (!inSection || !line.starts_with("|")) continue;
    const std::vector<std::string> cells = Cells(line);
    // Drops the heading row and the dashes under it. Columns past the second are ignored, and of
    // two rows with the same first cell the later one wins.
    if (cells.size() >= 2 && cells[0] != "value" && !cells[0].starts_with("---"))
      out[cells[0]] = cells[1];
  }
  return out;
}

TEST(GameSceneValuesReadmeTest, TheReadmeTableSaysWhatTheSceneUses) {
  // Keys and texts must match character for character, backticks and units included, so a reworded
  // README row has to be reworded here too.
  const std::map<std::string, std::string> expected = {
      {"`startDelay`", Num(v::kStartDelay) + " s"},
      {"`endDelay`", Num(v::kEndDelay) + " s"},
      {"`delayToCreateFruit`", Num(v::kDelayToCreateFruit) + " s"},
      {"`maxDuration` (danger zone)", Num(v::kMaxDuration) + " s"},
      {"`margeDuration` / `updateDuration`",
       Num(v::kMargeDuration) + " s / " + Num(v::kUpdateDuration) + " s"},
      {"starting hammers / ladders", Num(v::kStartingHammers) + " / " + Num(v::kStartingLadders)},
      {"`maxFruitIndex` / `maxFruitCanCreate`",
       Num(v::kMaxFruitIndex) + " / " + Num(v::kMaxFruitCanCreate)},
      {"fruit material", "friction " + Num(v::kFruitFriction) + ", bounciness " +
                             Num(v::kFruitBounciness) + ", linear drag " +
                             Num(v::kFruitLinearDrag) + ", angular drag " +
                             Num(v::kFruitAngularDrag)},
      {"walls / floor friction", Num(v::kWallFriction) + " / " + Num(v::kFloorFriction)},
      {"fruit mass", Num(v::kFruitMass) + " for every kind"},
      {"rolling resistance", Num(v::kFruitRollingResistance)},
      {"solver", Num(v::kPhysicsSubSteps) +
                     (v::kPhysicsSubSteps == 1 ? " sub-step" : " sub-steps") +
                     " per 0.02 s step, " + Num(v::kVelocityIterations) + " velocity and " +
                     Num(v::kPositionIterations) +
                     " position iterations, doubled after each step that left an overlap deeper "
                     "than " +
                     Num(v::kDeepOverlapShare) + " of the smaller radius, up to " +
                     Num(v::kDeepPositionIterations)},
      {"upgrade growth", "from " + Num(v::kFruitStartScale) +
                             " of its size, or from the size it had if larger; pop " +
                             Num(v::kFruitPopOvershoot)},
      {"`mergeTouchGap`", Num(v::kMergeTouchGap)},
      {"slow correction", "a fruit slower than 1 unit/s is moved at most " +
                              Num(v::kMaxSlowCorrection) + " per step by the position correction"},
      {"crowded growth",
       Num(v::kGrowthCrowdedPace) + " of its pace while it overlaps a neighbour by more than " +
           Num(v::kGrowthRoomShare) + " of the smaller radius or " + Num(v::kGrowthRoomMost) +
           ", or while the solver clears a deep overlap"},
  };
  // Comparing whole maps catches both a row the README lacks and a row that only the README has.
  EXPECT_EQ(ReadmeSettings(), expected);
}

} // namespace

/*
 * Plays the end screen's bar animation in the game scene and checks the fill, the score label and
 * the blue and gold markers. A test sets the score, opens the end screen, calls SetBarFill and
 * then steps frames, since the animation advances only with scaled game time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/BarFill.h"
#include "game/EndGame.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "support/GameSceneFixture.h"

namespace {

using testsupport::GameSceneFixture;

struct BarCase {
  int score;
  int best;
  float fill; // share of the full bar at the end
  float blue; // the blue marker's end x, in bar widths from the centre
  float gold; // the gold marker's end x, likewise
};

class BarFillTest : public testing::TestWithParam<BarCase> {};

// The width is read from the live bar, so the expected marker positions hold for any layout.
TEST_P(BarFillTest, FillsCountsAndPlacesBothMarkersWithinOneSecond) {
  const BarCase& c = GetParam();
  GameSceneFixture f;
  game::EndGame& end = *f.ui().endGameUI;
  game::BarFill& bar = *end.barFill;
  platform::GameObject& gold = bar.goldBar->gameObject();
  EXPECT_FALSE(gold.activeSelf());
  const float width = bar.rectTransform->rect().width;

  game::GameManager::Score(c.score);
  f.ui().ShowEndGame();
  bar.SetBarFill(c.score, c.best);
  std::vector<std::string> labels;
  // Starts below zero so that a first fill of 0 passes the check that the bar never shrinks.
  float lastFill = -1;
  bool filledBeforeEnd = false;
  // Sixty ticks are the animated second; two more let the end values settle and the gold marker
  // appear.
  for (int tick = 0; tick < 62; ++tick) {
    f.Frames(1);
    labels.push_back(end.finalScore->text());
    const float fill = bar.barFillImage->fillAmount;
    EXPECT_GE(fill, lastFill);
    lastFill = fill;
    if (tick < 60) {
      EXPECT_FALSE(gold.activeSelf());
      // A zero score is left out because its fill equals the end value from the start.
      filledBeforeEnd |= fill == c.fill && c.fill > 0;
    }
  }
  EXPECT_FALSE(filledBeforeEnd); // the last animated tick is still one step short
  EXPECT_EQ(labels.back(), std::to_string(c.score));
  // The thirtieth tick is halfway: 1250 * 30 / 60 gives 625.
  EXPECT_EQ(std::stoi(labels[29]), static_cast<int>(std::nearbyint(c.score * 30.0f / 60)));
  if (c.score == 0) {
    for (auto& l : labels) EXPECT_EQ(l, "0");
  }
  EXPECT_FLOAT_EQ(bar.barFillImage->fillAmount, c.fill);
  EXPECT_NEAR(bar.blueBar->transform().localPosition().x, c.blue * width, 1e-3);
  EXPECT_TRUE(gold.activeSelf());
  EXPECT_NEAR(bar.goldBar->transform().localPosition().x, c.gold * width, 1e-3);
  EXPECT_EQ(bar.goldBar->transform().localPosition().y, bar.blueBar->transform().localPosition().y);
}

// The values fit a full bar of 2500: 1250 fills half and puts blue at 0.5 - 0.5 = 0, while a best
// of 2000 puts gold at 0.8 - 0.5 = 0.3. The second case goes past the full bar and stops at its
// right end, and the third stays at the left.
INSTANTIATE_TEST_SUITE_P(EndValues, BarFillTest,
                         testing::Values(BarCase{1250, 2000, 0.5f, 0, 0.3f},
                                         BarCase{3100, 2600, 1, 0.5f, 0.5f},
                                         BarCase{0, 0, 0, -0.5f, -0.5f}));

TEST(BarFillIdleTest, DoesNothingBeforeTheFirstFillAndStandsStillAtTimeScaleZero) {
  GameSceneFixture f;
  game::EndGame& end = *f.ui().endGameUI;
  game::BarFill& bar = *end.barFill;
  f.ui().ShowEndGame();
  const std::string label = end.finalScore->text();
  const platform::Vector3 blue = bar.blueBar->transform().localPosition();
  f.Frames(30);
  EXPECT_EQ(end.finalScore->text(), label);
  EXPECT_EQ(bar.blueBar->transform().localPosition(), blue);
  EXPECT_FALSE(bar.goldBar->gameObject().activeSelf());

  game::GameManager::Score(1000);
  bar.SetBarFill(1000, 0);
  // Frames still run but game time stands still, so the fill and the label must stay at their
  // starting zero.
  f.engine().timeScale = 0;
  f.Frames(30);
  EXPECT_EQ(bar.barFillImage->fillAmount, 0);
  EXPECT_EQ(end.finalScore->text(), "0");
}

} // namespace

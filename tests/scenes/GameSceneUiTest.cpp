/*
 * Builds the real game scene at several screen sizes and checks, in screen pixels, that its UI
 * stays on the screen, inside its panels and clear of what it must not cover. The helpers turn
 * named objects, or every graphic under one, into screen rectangles and compare those as plain
 * boxes. Each test sets the size in the fixture's options, brings up the screen it wants, then
 * runs the layout before it reads a rectangle. One test looks at the HUD during a round, the other
 * at the start screen and then the end screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GBowl.h"
#include "game/GameUI.h"
#include "game/SpriteIndex.h"
#include "platform/render/Camera.h"
#include "platform/render/Rect.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIModule.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using platform::Rect;
using testsupport::GameSceneFixture;

// The comparisons are strict, so boxes that only share an edge do not overlap: spans 0 to 10 and
// 10 to 20 fail on 10 < 10.
bool Overlap(const Rect& a, const Rect& b) {
  return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

// The slack, in pixels, forgives rounding in the layout: against an outer left edge of 0, an inner
// edge at -0.4 passes and one at -0.6 fails.
bool Inside(const Rect& inner, const Rect& outer, float slack = 0.5f) {
  return inner.xMin() >= outer.xMin() - slack && inner.xMax() <= outer.xMax() + slack &&
         inner.yMin() >= outer.yMin() - slack && inner.yMax() <= outer.yMax() + slack;
}

Rect ScreenRect(GameSceneFixture& f, const std::string& name) {
  return platform::RectTransform::Get(f.Object(name)).GetScreenRect();
}

// Every shown graphic under the object named `root`, with its object's name.
std::vector<std::pair<std::string, Rect>> Graphics(GameSceneFixture& f, const std::string& root) {
  std::vector<std::pair<std::string, Rect>> out;
  platform::GameObject& top = f.Object(root);
  for (platform::Graphic* g : f.engine().FindObjectsOfType<platform::Graphic>()) {
    // Climbs from the graphic itself, so one on the root counts too; the break lists each graphic
    // once.
    for (platform::GameObject* o = &g->gameObject(); o; o = o->transform().parent())
      if (o == &top) {
        out.push_back({g->gameObject().name, g->rectTransform().GetScreenRect()});
        break;
      }
  }
  return out;
}

class GameSceneUiTest : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(GameSceneUiTest, TheHudStaysOnTheFloorClearOfTheWaitingFruitsRow) {
  GameSceneFixture::Options options;
  options.width = GetParam().first;
  options.height = GetParam().second;
  GameSceneFixture f(options);
  f.StartRound();
  platform::UIModule::LayoutAll();
  const Rect screen{0, 0, static_cast<float>(options.width), static_cast<float>(options.height)};

  // The row the waiting fruit slides along, for the largest kind that can be dropped.
  const game::GBowl& bowl = f.bowl();
  // Half the sprite's width in world units, used as the fruit's radius above and below the row's
  // centre line.
  const float r = game::SpriteIndex::GetSpriteOfNumber(scenes::game_values::kMaxFruitCanCreate)
                      ->bounds()
                      .size.x /
                  2;
  const auto low = platform::Camera::main()->WorldToScreenPoint(
      {bowl._Left_down.x, bowl.nextFruitPos().y - r, 0});
  const auto high = platform::Camera::main()->WorldToScreenPoint(
      {bowl._right_down.x, bowl.nextFruitPos().y + r, 0});
  // Built from the lower left and upper right corners, which gives a positive height because
  // screen y grows upward.
  const Rect row{low.x, low.y, high.x - low.x, high.y - low.y};
  const auto floor = platform::Camera::main()->WorldToScreenPoint(
      {0, bowl.floor->transform().position().y + 0.6f * bowl.floor->transform().localScale().y, 0});

  const auto hud = Graphics(f, "InGame");
  // Without a minimum count, an empty list would let the loop below pass with nothing checked.
  ASSERT_GE(hud.size(), 5u);
  for (const auto& [name, rect] : hud) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Inside(rect, screen));
    EXPECT_FALSE(Overlap(rect, row));
    // The allowance scales with the screen's height: 12 pixels at 1920, 6 at 960.
    EXPECT_LE(rect.yMax(), floor.y + 0.12f * options.height / 1920 * 100); // a badge may peek up
  }
  const Rect hammer = ScreenRect(f, "HammerButton");
  const Rect plaque = ScreenRect(f, "ScorePlaque");
  const Rect ladder = ScreenRect(f, "LadderButton");
  EXPECT_FALSE(Overlap(hammer, plaque));
  EXPECT_FALSE(Overlap(plaque, ladder));
  EXPECT_LT(hammer.yMin(), floor.y);
  EXPECT_LT(ladder.yMin(), floor.y);
}

TEST_P(GameSceneUiTest, TheStartAndEndScreensKeepTheirContentInsideTheirPanels) {
  GameSceneFixture::Options options;
  options.width = GetParam().first;
  options.height = GetParam().second;
  GameSceneFixture f(options);
  platform::UIModule::LayoutAll();
  const Rect screen{0, 0, static_cast<float>(options.width), static_cast<float>(options.height)};
  for (const auto& [name, rect] : Graphics(f, "StartMenu")) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Inside(rect, screen));
  }
  for (const char* name : {"Title", "Hint", "StartButton"})
    EXPECT_TRUE(Inside(ScreenRect(f, name), ScreenRect(f, "Panel"))) << name;

  // The end screen is laid out with its congratulation parts showing, its fullest state, and needs
  // a second layout pass before its rectangles are read.
  f.ui().ShowEndGame();
  f.ui().endGameUI->HideCongrats(false);
  platform::UIModule::LayoutAll();
  // Reached through the final score's parent, so the check follows the panel that really holds the
  // score.
  const Rect panel =
      platform::RectTransform::Get(*f.ui().endGameUI->finalScore->gameObject().transform().parent())
          .GetScreenRect();
  for (const auto& [name, rect] : Graphics(f, "EndGame")) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Inside(rect, screen));
  }
  for (const char* name :
       {"GameOver", "FinalScore", "BestScore", "ScoreBar", "RestartButton", "NewRecord"})
    EXPECT_TRUE(Inside(ScreenRect(f, name), panel)) << name;
  // Congrats is missing from the list above but present here: it may reach past the panel, yet
  // must not cover another part.
  const char* parts[] = {"GameOver",      "FinalScore", "BestScore", "ScoreBar",
                         "RestartButton", "Congrats",   "NewRecord"};
  // The name order takes each pair once and never a part with itself, which would always overlap;
  // seven names give 21 pairs.
  for (const char* a : parts)
    for (const char* b : parts)
      if (std::string(a) < b) {
        EXPECT_FALSE(Overlap(ScreenRect(f, a), ScreenRect(f, b))) << a << " " << b;
      }
}

INSTANTIATE_TEST_SUITE_P(Screens, GameSceneUiTest,
                         testing::Values(std::pair{1080, 1920}, std::pair{540, 960},
                                         std::pair{1080, 2340}, std::pair{720, 1280}),
                         [](const auto& tested) {
                           // Names each case by its size, such as 1080x2340; the test framework
                           // accepts only letters, digits and underscores here, and needs the
                           // names to differ.
                           return std::to_string(tested.param.first) + "x" +
                                  std::to_string(tested.param.second);
                         });

} // namespace

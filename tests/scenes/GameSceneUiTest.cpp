// The screens laid out on phones from the smallest to the tallest, and on screens on their side:
// nothing overlaps, everything stays in the play area and clear of the waiting fruit's row, every
// glyph is in the fonts, and on a phone text is at least 11 CSS px and a touch target 44 CSS px.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GBowl.h"
#include "game/GameUI.h"
#include "game/SpriteIndex.h"
#include "platform/render/Camera.h"
#include "platform/render/Rect.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/FontCache.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIModule.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using platform::GameObject;
using platform::Rect;
using testsupport::GameSceneFixture;

struct ScreenCase {
  int width, height;
  float cssPixel; // device pixels per CSS pixel; 0 for a screen that is no phone held upright
};

std::string Name(const ScreenCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height);
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.xMin() < b.xMax() - 0.01f && b.xMin() < a.xMax() - 0.01f &&
         a.yMin() < b.yMax() - 0.01f && b.yMin() < a.yMax() - 0.01f;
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

bool Under(GameObject* o, const GameObject* top) {
  for (; o; o = o->transform().parent())
    if (o == top) return true;
  return false;
}

struct Drawn {
  platform::Graphic* graphic;
  Rect rect;
};

// Every drawn graphic under the shown object named `root`.
std::vector<Drawn> Graphics(GameSceneFixture& f, const std::string& root) {
  std::vector<Drawn> out;
  GameObject& top = f.Object(root);
  for (platform::Graphic* g : f.engine().FindObjectsOfType<platform::Graphic>())
    if (g->enabled() && Under(&g->gameObject(), &top))
      out.push_back({g, g->rectTransform().GetScreenRect()});
  return out;
}

// The play area on screen: the middle of a screen wider than 9:16.
Rect PlayArea(const ScreenCase& c) {
  const float w = std::min(static_cast<float>(c.width), c.height * 9.0f / 16.0f);
  return {(c.width - w) / 2, 0, w, static_cast<float>(c.height)};
}

// What every screen must hold to: graphics apart (a label on its own picture aside), inside the
// play area, glyphs there, text and buttons large enough on a phone.
void CheckScreen(GameSceneFixture& f, const ScreenCase& c, const std::string& root) {
  SCOPED_TRACE(root);
  platform::UIModule::LayoutAll();
  const float scale = platform::Canvas::RootCanvases().front()->scaleFactor();
  const auto drawn = Graphics(f, root);
  ASSERT_GE(drawn.size(), 3u);
  for (const Drawn& d : drawn) {
    GameObject& o = d.graphic->gameObject();
    SCOPED_TRACE(o.name);
    if (o.name != root) {
      EXPECT_TRUE(Inside(d.rect, PlayArea(c)));
    }
    if (auto* text = dynamic_cast<platform::Text*>(d.graphic)) {
      EXPECT_TRUE(platform::FontCache::MissingGlyphs(text->bold, text->text()).empty())
          << text->text();
      if (c.cssPixel > 0 && !text->text().empty()) {
        EXPECT_GE(text->fontSize * scale, 11 * c.cssPixel - 0.01f);
      }
    }
    if (auto* button = o.GetComponent<platform::Button>(); button && c.cssPixel > 0) {
      EXPECT_GE(d.rect.width, 44 * c.cssPixel - 0.01f);
      EXPECT_GE(d.rect.height, 44 * c.cssPixel - 0.01f);
    }
    for (const Drawn& other : drawn) {
      GameObject& p = other.graphic->gameObject();
      if (&p == &o || o.name == root || p.name == root) continue;
      if (Under(&o, &p) || Under(&p, &o)) continue;
      EXPECT_FALSE(Overlap(d.rect, other.rect)) << o.name << " and " << p.name;
    }
  }
}

class GameSceneUiTest : public testing::TestWithParam<ScreenCase> {
protected:
  GameSceneFixture::Options Sized() const {
    GameSceneFixture::Options options;
    options.width = GetParam().width;
    options.height = GetParam().height;
    return options;
  }
};

TEST_P(GameSceneUiTest, TheHudStaysOnTheFloorClearOfTheWaitingFruitsRow) {
  GameSceneFixture f(Sized());
  f.StartRound();
  CheckScreen(f, GetParam(), "InGame");

  // The row the waiting fruit slides along, for the largest kind that can be dropped.
  const game::GBowl& bowl = f.bowl();
  const float r = game::SpriteIndex::GetSpriteOfNumber(scenes::game_values::kMaxFruitCanCreate)
                      ->bounds()
                      .size.x /
                  2;
  platform::Camera* cam = platform::Camera::main();
  const auto low = cam->WorldToScreenPoint({bowl._Left_down.x, bowl.nextFruitPos().y - r, 0});
  const auto high = cam->WorldToScreenPoint({bowl._right_down.x, bowl.nextFruitPos().y + r, 0});
  const Rect row{low.x, low.y, high.x - low.x, high.y - low.y};
  const float floorTop = cam->WorldToScreenPoint({0, bowl.floorTop(), 0}).y;
  int onFloor = 0;
  for (const Drawn& d : Graphics(f, "InGame")) {
    SCOPED_TRACE(d.graphic->gameObject().name);
    EXPECT_FALSE(Overlap(d.rect, row));
    // Below the row: on the floor, covering no fruit that rests on it.
    if (d.rect.yMax() < row.yMin()) {
      EXPECT_LE(d.rect.yMax(), floorTop + 0.5f);
      ++onFloor;
    }
  }
  EXPECT_GE(onFloor, 5);
  for (const char* name : {"HammerButton", "ScorePlaque", "NextFruitBox", "PauseButton",
                           "LadderButton", "Chain1", "Chain11"})
    EXPECT_TRUE(f.engine().Find(name)) << name;
}

TEST_P(GameSceneUiTest, TheStartEndAndPauseScreensKeepTheirContentInsideTheirPanels) {
  GameSceneFixture f(Sized());
  platform::UIModule::LayoutAll();
  CheckScreen(f, GetParam(), "StartMenu");
  for (const char* name : {"Title", "Hint", "StartBestScore", "StartButton"})
    EXPECT_TRUE(Inside(ScreenRect(f, name), ScreenRect(f, "Panel"))) << name;

  f.StartRound();
  f.TapObject("PauseButton");
  CheckScreen(f, GetParam(), "PauseMenu");
  f.TapObject("ResumeButton");
  ASSERT_FALSE(f.engine().Find("PauseMenu"));

  f.ui().ShowEndGame();
  f.ui().endGameUI->HideCongrats(false);
  CheckScreen(f, GetParam(), "EndGame");
  const Rect panel =
      platform::RectTransform::Get(*f.ui().endGameUI->finalScore->gameObject().transform().parent())
          .GetScreenRect();
  for (const char* name :
       {"GameOver", "FinalScore", "BestScore", "ScoreBar", "RestartButton", "NewRecord"})
    EXPECT_TRUE(Inside(ScreenRect(f, name), panel)) << name;
}

// Phones held upright from the smallest CSS screen to the tallest, with their pixel ratios; then
// screens on their side and desktop windows, where only the layout itself is checked.
INSTANTIATE_TEST_SUITE_P(Screens, GameSceneUiTest,
                         testing::Values(ScreenCase{320, 480, 1}, ScreenCase{360, 640, 1},
                                         ScreenCase{390, 844, 1}, ScreenCase{540, 960, 1.5f},
                                         ScreenCase{720, 1280, 2}, ScreenCase{1080, 1920, 3},
                                         ScreenCase{1080, 2340, 2.625f},
                                         ScreenCase{1440, 3200, 3.5f}, ScreenCase{844, 390, 0},
                                         ScreenCase{1920, 1080, 0}, ScreenCase{3000, 300, 0}),
                         [](const auto& tested) { return Name(tested.param); });

} // namespace

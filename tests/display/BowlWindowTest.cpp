// The bowl and the app's pause in a real window, as a player meets them: the window narrowed and
// widened back, hidden and minimised.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GameManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/RenderModule.h"
#include "platform/ui/RectTransform.h"
#include "support/GameSceneFixture.h"

namespace {

using platform::Ref;
using platform::Vector2;
using testsupport::GameSceneFixture;

GameSceneFixture::Options WindowOptions() {
  GameSceneFixture::Options options;
  options.width = 540;
  options.height = 960;
  options.window = true;
  options.seed = 5;
  return options;
}

SDL_Window* WindowOf(GameSceneFixture& f) {
  return f.engine().GetModule<platform::RenderModule>()->window()->sdl();
}

float WorldRadius(const game::GFruit& fruit) {
  const platform::Vector3 s = fruit.transform().lossyScale();
  return fruit.radius() * std::max(std::abs(s.x), std::abs(s.y));
}

// Frames until the window reports the size (the window system answers in its own time).
void ResizeTo(GameSceneFixture& f, int width, int height) {
  SDL_SetWindowSize(WindowOf(f), width, height);
  for (int i = 0; i < 200; ++i) {
    f.Frames(1);
    int w = 0, h = 0;
    SDL_GetWindowSize(WindowOf(f), &w, &h);
    if (w == width && h == height && f.bowl().width() > 0) return;
    SDL_Delay(5);
  }
  FAIL() << "the window did not take the size " << width << "x" << height;
}

// Every fruit inside the walls and on or above the floor, within the solver's slop; a bowl
// narrower than a fruit holds it in the middle.
void ExpectAllInside(GameSceneFixture& f, const std::vector<Ref<game::GFruit>>& fruits,
                     const char* when) {
  const game::GBowl& bowl = f.bowl();
  const float left = bowl._Left_down.x, right = bowl._right_down.x;
  const float slop = 0.05f;
  for (const auto& ref : fruits) {
    ASSERT_TRUE(ref) << when << ": a fruit was lost";
    const game::GFruit& fruit = *ref;
    const float r = WorldRadius(fruit);
    const Vector2 p = fruit.transform().position().xy();
    if (right - left >= 2 * r) {
      EXPECT_GE(p.x - r, left - slop)
          << when << ": kind " << fruit.index() << " past the left wall";
      EXPECT_LE(p.x + r, right + slop)
          << when << ": kind " << fruit.index() << " past the right wall";
    } else {
      EXPECT_NEAR(p.x, (left + right) / 2, slop + r) << when;
    }
    EXPECT_GE(p.y - r, bowl.floorTop() - slop)
        << when << ": kind " << fruit.index() << " in the floor";
    EXPECT_LE(p.y, bowl._Left_up.y) << when << ": kind " << fruit.index() << " above the screen";
  }
}

// The HUD row lies within the floor plaque, so neither covers a fruit resting on the floor.
void ExpectHudWithinFloor(GameSceneFixture& f, const char* when) {
  const float floorTopPixels = f.ToScreen({0, f.bowl().floorTop()}).y;
  for (const char* name : {"HammerButton", "LadderButton", "ScorePlaque"}) {
    const auto rect = platform::RectTransform::Get(f.Object(name)).GetScreenRect();
    EXPECT_LE(rect.yMax(), floorTopPixels + 1) << when << ": " << name << " reaches over the floor";
  }
}

// Runs `seconds` of game time, keeping the fastest speed any fruit had.
float RunWatchingSpeed(GameSceneFixture& f, const std::vector<Ref<game::GFruit>>& fruits,
                       float seconds) {
  float fastest = 0;
  const double until = f.engine().time + seconds;
  while (f.engine().time < until) {
    f.Frames(1);
    for (const auto& ref : fruits)
      if (ref)
        if (auto* body = ref->gameObject().GetComponent<platform::Rigidbody2D>())
          fastest = std::max(fastest, body->velocity().Length());
  }
  return fastest;
}

TEST(BowlWindowTest, AWindowNarrowedTo300PixelsAndWidenedBackKeepsEveryFruitInTheBowl) {
  GameSceneFixture f(WindowOptions());
  f.StartRound();
  // One fruit of each kind (no two can merge), spread over the floor of the wide bowl.
  std::vector<Ref<game::GFruit>> fruits;
  const float xs[] = {-4.2f, 3.9f, -2.6f, 2.4f, -0.6f, 0.9f, -3.4f, 3.2f, -1.5f};
  for (int kind = 1; kind <= 9; ++kind) {
    fruits.push_back(platform::RefTo(&f.DropFruit(kind, {xs[kind - 1], -4.0f + 0.3f * kind})));
    f.Seconds(0.4f);
  }
  f.Seconds(2.5f);
  ExpectAllInside(f, fruits, "wide, before");
  ExpectHudWithinFloor(f, "wide");

  ResizeTo(f, 300, 960);
  const float squeezed = RunWatchingSpeed(f, fruits, 3.0f);
  ExpectAllInside(f, fruits, "narrowed to 300 px");
  ExpectHudWithinFloor(f, "narrow");
  // The pile is pushed together, not thrown: nothing faster than a short fall.
  EXPECT_LT(squeezed, 12.0f);

  ResizeTo(f, 540, 960);
  const float widened = RunWatchingSpeed(f, fruits, 3.0f);
  ExpectAllInside(f, fruits, "widened back");
  ExpectHudWithinFloor(f, "widened back");
  EXPECT_LT(widened, 12.0f);
  for (const auto& ref : fruits) ASSERT_TRUE(ref);
}

// Counts the pause and resume calls the app delivers.
class PauseProbe : public platform::Component {
public:
  std::vector<bool> calls;
  void OnApplicationPause(bool paused) override { calls.push_back(paused); }
};

// Frames until the engine's background state is `wanted`; frames then advance nothing, so this
// counts frames, not game time.
bool FramesUntilBackground(GameSceneFixture& f, bool wanted) {
  for (int i = 0; i < 400; ++i) {
    f.Frames(1);
    if (f.engine().inBackground() == wanted) return true;
    SDL_Delay(5);
  }
  return false;
}

// A landed fruit floating in the danger zone: the dropper shows the zone, which counts it.
game::GFruit& FruitInZone(GameSceneFixture& f) {
  game::GFruit& fruit = f.DropFruit(1, f.bowl().headBowl());
  auto* body = fruit.gameObject().GetComponent<platform::Rigidbody2D>();
  body->setGravityScale(0);
  body->setVelocity({0, 0});
  fruit.gameObject().GetComponent<game::GFMarge>()->hasCollision = true;
  f.RunUntil([&] { return f.zone().SecondsOf(fruit) > 0.2f; }, 2);
  return fruit;
}

struct BackgroundCase {
  const char* name;
  void (*leave)(SDL_Window*);
  void (*come_back)(SDL_Window*);
};

void PushWindowEvent(SDL_Window* window, Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window);
  e.window.event = what;
  SDL_PushEvent(&e);
}

// Hidden through the window system itself; minimised as a window manager reports it (Xvfb has
// no window manager to iconify the window, so its notices are sent as SDL would pass them on).
const BackgroundCase kBackgroundCases[] = {
    {"hidden", [](SDL_Window* w) { SDL_HideWindow(w); }, [](SDL_Window* w) { SDL_ShowWindow(w); }},
    {"minimised", [](SDL_Window* w) { PushWindowEvent(w, SDL_WINDOWEVENT_MINIMIZED); },
     [](SDL_Window* w) { PushWindowEvent(w, SDL_WINDOWEVENT_RESTORED); }},
};

TEST(BowlWindowTest, ABackgroundedWindowStopsGameTimeAndTheDangerZoneUntilItIsBack) {
  for (const BackgroundCase& c : kBackgroundCases) {
    SCOPED_TRACE(c.name);
    GameSceneFixture f(WindowOptions());
    auto& probe = f.engine().CreateObject("PauseProbe").AddComponent<PauseProbe>();
    f.StartRound();
    game::GFruit& fruit = FruitInZone(f);
    const float before = f.zone().SecondsOf(fruit);
    ASSERT_GT(before, 0.0f) << "the zone counts while shown";

    c.leave(WindowOf(f));
    ASSERT_TRUE(FramesUntilBackground(f, true));
    ASSERT_EQ(probe.calls, std::vector<bool>{true});
    const double time = f.engine().time;
    const long frames = f.engine().frameCount;
    const long drawn = f.engine().GetModule<platform::RenderModule>()->framesDrawn();
    const float inZone = f.zone().SecondsOf(fruit);
    for (int i = 0; i < 120; ++i) f.Frames(1); // two seconds' worth of frames
    EXPECT_EQ(f.engine().time, time);
    EXPECT_EQ(f.engine().frameCount, frames);
    EXPECT_EQ(f.engine().GetModule<platform::RenderModule>()->framesDrawn(), drawn);
    EXPECT_EQ(f.zone().SecondsOf(fruit), inZone);
    EXPECT_TRUE(game::GameManager::GameStart());

    c.come_back(WindowOf(f));
    ASSERT_TRUE(FramesUntilBackground(f, false));
    EXPECT_EQ(probe.calls, (std::vector<bool>{true, false}));
    f.Seconds(0.5f);
    EXPECT_GT(f.engine().time, time);
    EXPECT_GT(f.zone().SecondsOf(fruit), inZone);
    EXPECT_GT(f.engine().GetModule<platform::RenderModule>()->framesDrawn(), drawn);
  }
}

} // namespace

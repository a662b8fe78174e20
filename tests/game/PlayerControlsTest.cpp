// The controls a player of the genre expects, through the real scene: keys that aim and drop,
// pause and resume by button and key with the pause panel, a restart from it, and the preview of
// the next fruit, which must be the fruit that comes.
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "platform/engine/InputQueue.h"
#include "platform/engine/Time.h"
#include "platform/storage/Preferences.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GameManager;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

// The queued key is handled in the frame run here, so callers can check its effect right after the
// call.
void Key(GameSceneFixture& f, int code) {
  platform::InputQueue::Instance().PushKey(code);
  f.Frames(1);
}

// Needs a waiting fruit: after a drop nextGFruit is empty until the next one comes, so the cases
// read this before dropping or wait for the new fruit first.
float WaitingX(GameSceneFixture& f) { return f.dropper().nextGFruit->transform().position().x; }
bool PausePanel(GameSceneFixture& f) { return f.engine().Find("PauseMenu") != nullptr; }

struct ControlCase {
  const char* name;
  std::function<void(GameSceneFixture&)> play;
};
// A std::function has no readable form, so a failed case is shown by its name.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class PlayerControlsTest : public testing::TestWithParam<ControlCase> {};

// Each case gets a scene of its own with a round already started, so a pause or a changed score
// cannot leak into the next case.
TEST_P(PlayerControlsTest, Holds) {
  GameSceneFixture f;
  f.StartRound();
  GetParam().play(f);
}

const ControlCase kCases[] = {
    {"ArrowsAndADMoveTheWaitingFruitAStepUpToTheWalls",
     [](GameSceneFixture& f) {
       const float x = WaitingX(f);
       Key(f, SDLK_RIGHT);
       EXPECT_FLOAT_EQ(WaitingX(f), x + v::kKeyAimStep);
       Key(f, SDLK_d);
       EXPECT_FLOAT_EQ(WaitingX(f), x + 2 * v::kKeyAimStep);
       Key(f, SDLK_LEFT);
       Key(f, SDLK_a);
       // Adding and taking away two steps can leave a small rounding error, hence a tolerance
       // here.
       EXPECT_NEAR(WaitingX(f), x, 1e-5);
       // Far more presses than the bowl is wide, so the last ones push against the wall.
       for (int i = 0; i < 100; ++i) Key(f, SDLK_LEFT);
       const float r = f.dropper().nextGFruit->radius();
       // The fruit's edge stops at the wall, not its centre: with the wall at -2.5 and a radius of
       // 0.46 the centre ends at -2.04.
       EXPECT_FLOAT_EQ(WaitingX(f), f.bowl()._Left_down.x + r);
     }},
    {"SpaceAndDownDropWhereTheFruitHangs",
     [](GameSceneFixture& f) {
       for (int key : {SDLK_SPACE, SDLK_DOWN}) {
         Key(f, SDLK_RIGHT);
         Key(f, SDLK_RIGHT);
         // Taken before the key, because the drop empties nextGFruit and the falling fruit could
         // not be reached through it any more.
         game::GFruit* waiting = f.dropper().nextGFruit.get();
         const float x = WaitingX(f);
         Key(f, key);
         EXPECT_FALSE(f.dropper().nextGFruit) << "the fruit was dropped";
         f.Seconds(0.2f);
         EXPECT_NEAR(waiting->transform().position().x, x, 0.05f);
         // The second key in the loop needs a new fruit to aim and drop.
         ASSERT_TRUE(f.RunUntil([&] { return f.dropper().nextGFruit.get() != nullptr; }, 1));
       }
     }},
    {"EscapeAndPPauseAndResumeWithThePanel",
     [](GameSceneFixture& f) {
       // Each key both opens and closes the pause, and the second key starts from what the first
       // one left, so an incomplete resume would show there.
       for (int key : {SDLK_ESCAPE, SDLK_p}) {
         Key(f, key);
         EXPECT_TRUE(PausePanel(f));
         EXPECT_EQ(platform::Time::timeScale(), 0);
         EXPECT_TRUE(f.manager().gamePause);
         // Paused, the keys neither aim nor drop.
         const float x = WaitingX(f);
         Key(f, SDLK_RIGHT);
         Key(f, SDLK_SPACE);
         EXPECT_EQ(WaitingX(f), x);
         ASSERT_TRUE(f.dropper().nextGFruit);
         Key(f, key);
         EXPECT_FALSE(PausePanel(f));
         EXPECT_EQ(platform::Time::timeScale(), 1);
         EXPECT_FALSE(f.manager().gamePause);
       }
     }},
    {"ThePauseButtonAndResume",
     [](GameSceneFixture& f) {
       f.TapObject("PauseButton");
       ASSERT_TRUE(PausePanel(f));
       EXPECT_TRUE(f.dropper().nextGFruit) << "the tap dropped nothing";
       const double time = f.engine().time;
       f.Frames(30);
       // The times are compared exactly: with a time scale of 0, thirty frames must add nothing at
       // all.
       EXPECT_EQ(f.engine().time, time); // game time stands still
       f.TapObject("ResumeButton");
       EXPECT_FALSE(PausePanel(f));
       f.Frames(2);
       EXPECT_GT(f.engine().time, time);
     }},
    {"APauseLeftOverAfterTheAppCameBackIsResumedNotPausedAgain",
     [](GameSceneFixture& f) {
       f.TapObject("PauseButton");
       // Plays the app going to the background and coming back while the panel is open. Afterwards
       // gamePause says running although time stands still, so a resume button that only flipped
       // the flag would pause the game again.
       f.manager().OnApplicationPause(true);
       f.manager().OnApplicationPause(false); // the flag is off, the time scale still 0
       f.Frames(1);
       EXPECT_TRUE(PausePanel(f));
       f.TapObject("ResumeButton");
       EXPECT_EQ(platform::Time::timeScale(), 1);
       EXPECT_FALSE(PausePanel(f));
     }},
    {"NoPauseOnTheStartOrEndScreen",
     [](GameSceneFixture& f) {
       GameManager::GameStart(false);
       ASSERT_TRUE(f.RunUntil([&] { return f.engine().Find("RestartButton") != nullptr; },
                              v::kEndDelay + 1));
       Key(f, SDLK_ESCAPE);
       EXPECT_FALSE(PausePanel(f));
       EXPECT_EQ(platform::Time::timeScale(), 1);
     }},
    {"RestartFromThePanelStartsANewRoundAndKeepsTheBest",
     [](GameSceneFixture& f) {
       GameManager::Score(57);
       f.TapObject("PauseButton");
       f.TapObject("PauseRestartButton");
       EXPECT_FALSE(PausePanel(f));
       ASSERT_TRUE(
           f.RunUntil([&] { return GameManager::Playing() && f.log().Count("Playing Round") == 2; },
                      v::kStartDelay + 1));
       EXPECT_EQ(GameManager::Score(), 0);
       EXPECT_FALSE(f.engine().Find("RestartButton")) << "no end screen";
       // This way out skips the end screen, so the 57 has to be saved by the restart itself, or
       // the reset to 0 would lose it.
       EXPECT_EQ(f.manager().bestScore(), 57);
       EXPECT_EQ(platform::Preferences::GetInt("bestScore", 0), 57);
     }},
    {"ThePreviewIsTheFruitThatComesNext",
     [](GameSceneFixture& f) {
       for (int i = 0; i < 12; ++i) {
         // Read before the drop, because the preview moves on to a later fruit once the next one
         // has been made.
         const int previewed = f.dropper().nextKind();
         ASSERT_GE(previewed, 1);
         // Even drops step right and odd ones left, so aiming comes between preview and drop and
         // must not change the kind that was promised.
         Key(f, i % 2 ? SDLK_LEFT : SDLK_RIGHT);
         Key(f, SDLK_SPACE);
         ASSERT_TRUE(f.RunUntil([&] { return f.dropper().nextGFruit.get() != nullptr; }, 1));
         EXPECT_EQ(f.dropper().nextGFruit->index(), previewed) << "drop " << i;
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, PlayerControlsTest, testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

} // namespace

/*
 * Drives the round loop through the real scene and judges it from outside: by which objects can be
 * found, by counts of log lines such as "Star Round" and "Playing Round", by the saved best score
 * and by the stored events. A round begins with a tap on the start button or with StartRound, and
 * ends when a test sets GameStart to false. The loop acts on that flag in a later frame, so the
 * tests run frames or seconds before they look. The last test makes a phase throw and checks that
 * the loop goes back to waiting.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "game/EndGame.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "platform/engine/Log.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Text.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GameManager;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

// Hidden and missing look the same here: a misspelt name also gives false, so an EXPECT_FALSE on
// it would pass without testing anything.
bool Shown(GameSceneFixture& f, const char* name) { return f.engine().Find(name) != nullptr; }

// The event types in the event file (the device is offline), in order.
std::vector<std::string> StoredEventTypes() {
  auto batch =
      nlohmann::json::parse(tulvex::Event::ToJson(tulvex::GameEventStorage().GetSavedEvents()));
  std::vector<std::string> out;
  for (auto& e : batch.at("events")) {
    std::string type = e.at("event_type").get<std::string>();
    // Only these four types are kept, so that any other stored event cannot upset the exact lists
    // compared below.
    if (type == "start_level" || type == "level_score_change" || type == "end_level" ||
        type == "application_start")
      out.push_back(type);
  }
  return out;
}

TEST(GameManagerRoundTest, StartScreenThenDelayedResetThenPlayThenEndScreenAfterEndDelay) {
  GameSceneFixture f;
  EXPECT_TRUE(Shown(f, "StartMenu"));
  EXPECT_FALSE(Shown(f, "InGame"));
  EXPECT_FALSE(Shown(f, "EndGame"));
  EXPECT_FALSE(Shown(f, "DeathZone"));
  EXPECT_FALSE(GameManager::GameStart());
  EXPECT_EQ(GameManager::HammerCount(), v::kStartingHammers);
  EXPECT_EQ(f.ui().inGameUI->_hammerCount->text(), std::to_string(v::kStartingHammers));
  EXPECT_EQ(GameManager::LadderCount(), v::kStartingLadders);
  EXPECT_EQ(f.log().Count("Star Round"), 1);
  EXPECT_EQ(StoredEventTypes(), std::vector<std::string>{"application_start"});

  // A fruit left from before stays in view until the start delay is over.
  game::GFruit& old = f.DropFruit(1, {0, 0});
  // The reset destroys this fruit. The Ref then tests false, where a plain pointer would dangle.
  platform::Ref<game::GFruit> oldRef = platform::RefTo(&old);
  f.TapObject("StartButton");
  EXPECT_TRUE(GameManager::GameStart());
  EXPECT_TRUE(Shown(f, "InGame"));
  EXPECT_FALSE(Shown(f, "StartMenu"));
  // Two frames short of the delay here and three more below put the second look one frame past it,
  // so the reset is pinned to within a few frames.
  f.Seconds(v::kStartDelay - 2 * GameSceneFixture::kDelta);
  EXPECT_TRUE(oldRef);
  EXPECT_EQ(f.log().Count("Playing Round"), 0);
  f.Seconds(3 * GameSceneFixture::kDelta);
  EXPECT_FALSE(oldRef);
  EXPECT_EQ(GameManager::Score(), 0);
  f.Frames(2);
  EXPECT_EQ(f.log().Count("Playing Round"), 1);

  GameManager::Score(17);
  f.Frames(10);
  EXPECT_EQ(f.log().Count("Ending Round"), 0);
  GameManager::GameStart(false);
  f.Frames(1);
  EXPECT_EQ(f.log().Count("Ending Round"), 0); // the phase notices on its next frame
  f.Frames(2);
  ASSERT_EQ(f.log().Count("Ending Round"), 1);
  const double endingAt = f.engine().time;
  ASSERT_TRUE(f.RunUntil([&] { return Shown(f, "EndGame"); }, v::kEndDelay + 1));
  // Times move in whole frames, and endingAt may be read a frame after the line was logged, hence
  // the slack of 2.5 frames.
  EXPECT_NEAR(f.engine().time - endingAt, v::kEndDelay, 2.5 * GameSceneFixture::kDelta);
  EXPECT_TRUE(Shown(f, "InGame")); // the end screen shows over the HUD
  // The default of -1 tells a missing key from a saved score.
  EXPECT_EQ(platform::Preferences::GetInt("bestScore", -1), 17);
  f.Frames(2);
  EXPECT_EQ(StoredEventTypes(), (std::vector<std::string>{"application_start", "start_level",
                                                          "level_score_change", "end_level"}));
  EXPECT_EQ(f.log().Count("Star Round"), 2); // the next round waits for the start button
  f.Seconds(2);
  EXPECT_TRUE(Shown(f, "EndGame"));
  EXPECT_FALSE(GameManager::GameStart());
}

TEST(GameManagerRoundTest, EveryRoundStartsWithScoreZeroAndTheStartingCounters) {
  GameSceneFixture f;
  // The first pass leaves the score, both counters and the largest fruit kind changed, so the
  // checks at the top of the second pass fail if a new round does not reset one of them.
  for (int round = 0; round < 2; ++round) {
    f.StartRound();
    EXPECT_EQ(GameManager::Score(), 0);
    EXPECT_EQ(GameManager::HammerCount(), v::kStartingHammers);
    EXPECT_EQ(GameManager::LadderCount(), v::kStartingLadders);
    EXPECT_EQ(game::GFruitCreator::maxFruitCreate(), 1);
    EXPECT_EQ(f.Fruits().size(), 1u); // only the waiting fruit
    GameManager::Score(40);
    GameManager::HammerCount(0);
    GameManager::LadderCount(0);
    game::GFruitCreator::maxFruitCreate(4);
    GameManager::GameStart(false);
    ASSERT_TRUE(f.RunUntil([&] { return Shown(f, "RestartButton"); }, v::kEndDelay + 1));
  }
}

struct BestScoreCase {
  const char* name;
  // Empty means that no best score was saved before the scene loads; the manager then reports 0.
  std::optional<int> stored;
  int score;
  bool congratulated;
  int bestAfter;
};

class GameManagerBestScoreTest : public testing::TestWithParam<BestScoreCase> {};

TEST_P(GameManagerBestScoreTest, CongratulatesOnlyAStrictlyHigherScoreAndStoresTheBest) {
  const BestScoreCase& c = GetParam();
  GameSceneFixture::Options options;
  options.storedBestScore = c.stored;
  GameSceneFixture f(options);
  EXPECT_EQ(f.manager().bestScore(), c.stored.value_or(0));
  f.StartRound();
  GameManager::Score(c.score);
  GameManager::GameStart(false);
  ASSERT_TRUE(f.RunUntil([&] { return Shown(f, "EndGame"); }, v::kEndDelay + 1));
  // Both displays follow the same strict comparison: 25 against a best of 25 shows neither, 40
  // against 10 shows both.
  EXPECT_EQ(Shown(f, "Congrats"), c.congratulated);
  EXPECT_EQ(Shown(f, "NewRecord"), c.congratulated);
  EXPECT_EQ(f.manager().bestScore(), c.bestAfter);
  // In the ZeroOnFirstRun case this expects 0 and not the default of -1, so the key must have been
  // written although no record was set.
  EXPECT_EQ(platform::Preferences::GetInt("bestScore", -1), c.bestAfter);
  // The next round hides both displays again.
  f.StartRound();
  EXPECT_FALSE(Shown(f, "Congrats"));
  EXPECT_FALSE(Shown(f, "NewRecord"));
}

INSTANTIATE_TEST_SUITE_P(Rules, GameManagerBestScoreTest,
                         testing::Values(BestScoreCase{"FirstRun", std::nullopt, 25, true, 25},
                                         BestScoreCase{"EqualToBest", 25, 25, false, 25},
                                         BestScoreCase{"ZeroOnFirstRun", std::nullopt, 0, false, 0},
                                         BestScoreCase{"BelowBest", 40, 10, false, 40},
                                         BestScoreCase{"AboveBest", 10, 40, true, 40}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(GameManagerRoundTest, PausedPlayNoticesTheEndOnlyAfterResuming) {
  GameSceneFixture f;
  f.StartRound();
  f.engine().RaisePause(true);
  EXPECT_TRUE(f.manager().gamePause);
  f.Frames(2);
  GameManager::GameStart(false);
  // The flag is already false for this whole second, so only the pause can be holding the phase
  // back.
  f.Seconds(1);
  EXPECT_EQ(f.log().Count("Ending Round"), 0);
  f.engine().RaisePause(false);
  f.Frames(3);
  EXPECT_EQ(f.log().Count("Ending Round"), 1);
}

TEST(GameManagerRoundTest, NoNewRoundStartsOnceQuitting) {
  GameSceneFixture f;
  f.StartRound();
  f.engine().RaiseQuit();
  EXPECT_TRUE(GameManager::GameQuit());
  GameManager::GameStart(false);
  ASSERT_TRUE(f.RunUntil([&] { return Shown(f, "EndGame"); }, v::kEndDelay + 1));
  f.Seconds(1);
  // In the first test an ended round brings a second "Star Round" line; after the quit the count
  // has to stay at 1.
  EXPECT_EQ(f.log().Count("Star Round"), 1);
}

} // namespace

namespace {

// A phase that fails with the round still on (here its first log line throws) is said once, and
// the loop waits for the player's next start: before, it ran on into the next phases and back to
// a start that was still set, ending empty rounds as fast as frames came.
TEST(GameManagerRoundTest, AFailedPhaseWaitsForTheNextStartInsteadOfSpinning) {
  GameSceneFixture f;
  bool fail = true;
  // The exception leaves through the log call into the phase that wrote the line. The fixture's
  // log still counts that line, which is why "Playing Round" stands at 2 in the end: one failed
  // try and one real round.
  const int sink = platform::Log::AddSink([&](platform::LogType, const std::string& line) {
    if (fail && line == "Playing Round") throw std::runtime_error("the phase broke");
  });
  f.TapObject("StartButton");
  // The five extra seconds give a spinning loop time to pile up more "Star Round" lines than the
  // two expected.
  f.Seconds(v::kStartDelay + 5);
  EXPECT_EQ(f.log().Count("Star Round"), 2) << "one failed round, then a wait";
  EXPECT_EQ(f.log().Count("[GameManager] the round's playing phase failed; waiting for the next "
                          "start"),
            1);
  // The failure has to clear the start flag, or the loop would find it still set and start again
  // without the player.
  EXPECT_FALSE(GameManager::GameStart());
  EXPECT_TRUE(Shown(f, "StartMenu"));

  fail = false;
  f.TapObject("StartButton");
  f.Seconds(v::kStartDelay + 1);
  EXPECT_TRUE(GameManager::GameStart());
  EXPECT_EQ(f.log().Count("Playing Round"), 2) << "the next start plays";
  EXPECT_EQ(f.log().Count("Star Round"), 2);
  // The sink refers to the local variable fail, so it has to go before the test returns. An ASSERT
  // added above would return early and leave the sink behind.
  platform::Log::RemoveSink(sink);
}

} // namespace

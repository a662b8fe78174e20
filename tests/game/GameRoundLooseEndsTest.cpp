// A round through the real scene at its edges: taps in the start delay, merges under the end
// screen, power-ups used at the end of a round, the scene loaded twice, a statistics file the kit
// did not write. Each round must start clean and end with one score that everything agrees on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "game/CheckBoxColor.h"
#include "game/DeathZone.h"
#include "game/EndGame.h"
#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "game/InGame.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/nrbf/Documents.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/GameSceneValues.h"
#include "scenes/SceneCatalogue.h"
#include "support/GameSceneFixture.h"

namespace {

namespace fs = std::filesystem;
using game::GameManager;
using game::GFruit;
using platform::Ref;
using platform::Vector2;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

bool Shown(GameSceneFixture& f, const char* name) { return f.engine().Find(name) != nullptr; }

// Fruits held at the spawn point, not yet thrown.
std::vector<GFruit*> WaitingFruits(GameSceneFixture& f) {
  std::vector<GFruit*> out;
  for (GFruit* fruit : f.Fruits()) {
    auto* body = fruit->gameObject().GetComponent<platform::Rigidbody2D>();
    // Throwing a fruit turns its kinematic body into a falling one, so this flag tells the hanging
    // fruit from the dropped ones.
    if (body && body->isKinematic()) out.push_back(fruit);
  }
  return out;
}

// Returns the texts and not a count, so that a failed comparison with the empty list prints the
// errors themselves.
std::vector<std::string> Errors(GameSceneFixture& f) {
  std::vector<std::string> out;
  for (const auto& line : f.log().lines())
    if (line.type == platform::LogType::Error) out.push_back(line.text);
  return out;
}

// Ends the round and runs until the restart button is there, for at most a second beyond the end
// delay. It throws because an ASSERT in a helper returns only from the helper, and the test would
// carry on without an end screen.
void EndRound(GameSceneFixture& f) {
  GameManager::GameStart(false);
  if (!f.RunUntil([&] { return Shown(f, "RestartButton"); }, v::kEndDelay + 1))
    throw std::runtime_error("no end screen");
}

// Press and release reach the game in the same frame and at the same point, which counts as a tap
// and not as a drag.
void TapPlayField(GameSceneFixture& f) {
  f.Press({540, 1100});
  f.Release({540, 1100});
  f.Frames(1);
}

// The kit's stored events of one type, as JSON values.
std::vector<nlohmann::json> StoredValues(const std::string& type) {
  auto batch =
      nlohmann::json::parse(tulvex::Event::ToJson(tulvex::GameEventStorage().GetSavedEvents()));
  std::vector<nlohmann::json> out;
  // The value field holds JSON as a string inside the JSON of the batch, so it needs a second
  // parse.
  for (auto& e : batch.at("events"))
    if (e.at("event_type") == type)
      out.push_back(nlohmann::json::parse(e.at("value").get<std::string>()));
  return out;
}

float FloorTop(GameSceneFixture& f) {
  const platform::GameObject& floor = *f.bowl().floor;
  return floor.transform().position().y + 0.6f * floor.transform().localScale().y;
}

// Two fruits of one kind dropped into each other on the floor: they merge at once.
std::vector<Ref<GFruit>> DropPair(GameSceneFixture& f, int kind, float x) {
  // The second fruit starts 0.1 to the side and 0.2 higher, so the centres are about 0.22 apart. A
  // kind 3 fruit has a radius of 0.46, so such a pair overlaps from the start.
  const float y = FloorTop(f) + 1;
  return {platform::RefTo(&f.DropFruit(kind, {x, y})),
          platform::RefTo(&f.DropFruit(kind, {x + 0.1f, y + 0.2f}))};
}
// A merge destroys one fruit of the pair. Either Ref going empty is enough, so callers need not
// know which one survives.
bool Merged(const std::vector<Ref<GFruit>>& pair) { return !pair[0] || !pair[1]; }

// ---- a tap in the start delay ----

class StartDelayTapTest : public testing::TestWithParam<float> {};

TEST_P(StartDelayTapTest, TheNewRoundHasExactlyOneWaitingFruit) {
  GameSceneFixture f;
  f.StartRound();
  EndRound(f);
  ASSERT_EQ(WaitingFruits(f).size(), 1u) << "the old round's fruit waits under the end screen";
  f.TapObject("RestartButton");
  // The tap arrives in the frame that TapPlayField runs itself, so one frame less is waited here
  // and the tap lands at about the parameter's time after the restart.
  f.Seconds(GetParam() - GameSceneFixture::kDelta);
  TapPlayField(f); // drops the old round's waiting fruit
  // The first round has already logged this line once, so the count of 2 marks the second round's
  // start.
  ASSERT_TRUE(f.RunUntil([&] { return f.log().Count("Playing Round") == 2; }, v::kStartDelay + 1));
  // A replacement fruit that the early tap might have scheduled would be due within this time, so
  // a second waiting fruit would show up in the count below.
  f.Seconds(v::kDelayToCreateFruit + 1);
  const std::vector<GFruit*> waiting = WaitingFruits(f);
  ASSERT_EQ(waiting.size(), 1u);
  // The count alone would also pass if the dropper pointed at some other fruit than the one
  // hanging there, and the player would then aim the wrong one.
  EXPECT_EQ(f.dropper().nextGFruit.get(), waiting[0]);
  EXPECT_EQ(f.Fruits().size(), 1u) << "the thrown fruit went with the bowl's reset";
  EXPECT_EQ(Errors(f), std::vector<std::string>{});
  // And the round plays on: the waiting fruit drops and the next one comes.
  TapPlayField(f);
  f.Seconds(v::kDelayToCreateFruit + 0.5f);
  EXPECT_EQ(WaitingFruits(f).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(SecondsAfterRestart, StartDelayTapTest,
                         testing::Values(0.02f, 0.1f, 0.2f, 0.3f, 0.35f, 0.38f),
                         [](const auto& param) {
                           // Test names take only letters, digits and underscores, so 0.35 becomes
                           // "35Hundredths". Adding 0.5 before the cast rounds to the nearest
                           // number, where a product just below 35 would otherwise be cut to 34.
                           return std::to_string(static_cast<int>(param.param * 100 + 0.5f)) +
                                  "Hundredths";
                         });

// ---- the score once the end screen opens ----

TEST(EndScreenScoreTest, MergesUnderTheEndScreenDoNotChangeTheRoundsScore) {
  GameSceneFixture::Options options;
  options.storedBestScore = 31;
  GameSceneFixture f(options);
  EXPECT_EQ(f.ui().inGameUI->_bestScore->text(), "Best 31");
  f.StartRound();
  // The numbers make each merge tell: 30 alone stays below the best of 31, the kind 2 merge adds 2
  // and beats it with 32, and any points from the later kind 4 merge would show as a score above
  // 32.
  GameManager::Score(30);
  GameManager::GameStart(false);
  // A merge in the end delay still counts.
  const auto early = DropPair(f, 2, -2);
  // Half the end delay is the limit so that the merge is over well before the end screen fixes the
  // score; the next line makes sure of that.
  ASSERT_TRUE(f.RunUntil([&] { return Merged(early); }, v::kEndDelay / 2));
  ASSERT_FALSE(Shown(f, "EndGame"));
  EXPECT_EQ(GameManager::Score(), 32);

  ASSERT_TRUE(f.RunUntil([&] { return Shown(f, "EndGame"); }, v::kEndDelay + 1));
  EXPECT_TRUE(GameManager::ScoreFixed());
  const auto late = DropPair(f, 4, 2);
  // Without this wait the unchanged score below would prove nothing, since the pair might not have
  // merged at all.
  ASSERT_TRUE(f.RunUntil([&] { return Merged(late); }, 1));
  f.Seconds(1.5f); // the count-up is over

  EXPECT_EQ(GameManager::Score(), 32);
  EXPECT_EQ(f.ui().score->text(), "32");
  EXPECT_EQ(f.ui().endGameUI->finalScore->text(), "32");
  EXPECT_EQ(f.manager().bestScore(), 32);
  EXPECT_EQ(platform::Preferences::GetInt("bestScore", -1), 32);
  EXPECT_TRUE(Shown(f, "Congrats"));
  EXPECT_EQ(f.ui().endGameUI->bestScore->text(), "Best 32");
  EXPECT_EQ(f.ui().inGameUI->_bestScore->text(), "Best 32");
  const auto reports = StoredValues("level_score_change");
  // One report with the final 32 shows that the early merge was included and that the late one
  // sent no second report.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].at("level_score"), 32);

  // The next round counts again from 0.
  f.StartRound();
  EXPECT_FALSE(GameManager::ScoreFixed());
  EXPECT_EQ(GameManager::Score(), 0);
  // A kind 3 merge is worth 3, so a score of exactly 3 shows both that the count restarted from 0
  // and that the score is no longer fixed.
  const auto next = DropPair(f, 3, -2);
  ASSERT_TRUE(f.RunUntil([&] { return Merged(next); }, 1));
  f.Frames(2);
  EXPECT_EQ(GameManager::Score(), 3);
  EXPECT_EQ(f.ui().inGameUI->_bestScore->text(), "Best 32");
}

TEST(EndScreenScoreTest, TheEndScreenShowsTheBestBesideALowerScore) {
  GameSceneFixture::Options options;
  options.storedBestScore = 2703;
  GameSceneFixture f(options);
  f.StartRound();
  GameManager::Score(1289);
  EndRound(f);
  f.Seconds(1.5f);
  EXPECT_EQ(f.ui().endGameUI->finalScore->text(), "1289");
  EXPECT_EQ(f.ui().endGameUI->bestScore->text(), "Best 2703");
  EXPECT_FALSE(Shown(f, "Congrats"));
  EXPECT_TRUE(Shown(f, "BestScore"));
  EXPECT_TRUE(Shown(f, "HudBestScore"));
}

// ---- power-ups across rounds ----

class PowerUpRoundTest : public testing::Test {
protected:
  float ZoneY() { return f.zone().transform().position().y; }
  bool ZoneShown() { return Shown(f, "DeathZone"); }
  // gtest builds a new fixture object for each test, so every test here loads its own scene and
  // the helpers above read that one.
  GameSceneFixture f;
};

TEST_F(PowerUpRoundTest, TheLadderIsUsedOncePerRoundAndComesBackWithTheNextRound) {
  f.StartRound();
  const game::GBowl& bowl = f.bowl();
  f.TapObject("LadderButton");
  EXPECT_EQ(GameManager::LadderCount(), 0);
  EXPECT_TRUE(GameManager::LadderSelected());
  EXPECT_FALSE(Shown(f, "LadderMarker"));
  const double pressedAt = f.engine().time;
  f.Seconds(1);
  f.TapObject("LadderButton"); // none left: nothing happens
  EXPECT_EQ(GameManager::LadderCount(), 0);
  f.Seconds(1);
  EXPECT_NEAR(ZoneY(), bowl.headBowlx2().y, 1e-5);
  // The one ladder's check comes back 1.66 + 1.66 + 1 s after its press; a second ladder task
  // would keep the zone shown a second longer.
  ASSERT_TRUE(f.RunUntil([&] { return !ZoneShown(); }, 3));
  // The sum is 4.32 s. A ladder task started by the second press would end about a second later,
  // far outside the slack of 0.25, which covers the frames of the tap and the polling.
  EXPECT_NEAR(f.engine().time - pressedAt, 1.66 + 1.66 + 1, 0.25);

  EndRound(f);
  f.StartRound();
  EXPECT_EQ(GameManager::LadderCount(), v::kStartingLadders);
  EXPECT_FALSE(GameManager::LadderSelected());
  EXPECT_TRUE(Shown(f, "LadderMarker"));
  EXPECT_NEAR(ZoneY(), bowl.headBowl().y, 1e-5) << "the zone starts the round at home";
  f.TapObject("LadderButton");
  EXPECT_EQ(GameManager::LadderCount(), 0);
  // Just past the first 1.66 s of the ladder's course, by when the zone has to stand at its raised
  // height. This shows that a ladder works again after the reset and is not merely counted.
  f.Seconds(1.8f);
  EXPECT_NEAR(ZoneY(), bowl.headBowlx2().y, 1e-5);
}

TEST_F(PowerUpRoundTest, ALadderUnderWayAtTheRoundsEndIsEndedByTheReset) {
  f.StartRound();
  f.TapObject("LadderButton");
  EndRound(f);
  f.TapObject("RestartButton"); // the reset comes while the ladder task still waits
  ASSERT_TRUE(f.RunUntil([&] { return f.log().Count("Playing Round") == 2; }, v::kStartDelay + 1));
  EXPECT_NEAR(ZoneY(), f.bowl().headBowl().y, 1e-5);
  // Long enough for a ladder task that outlived the reset to move the zone after all.
  f.Seconds(3);
  EXPECT_NEAR(ZoneY(), f.bowl().headBowl().y, 1e-5) << "the stopped task raises nothing";
  EXPECT_FALSE(ZoneShown()) << "the danger check runs again";
  // A hidden zone would also fit a danger check that never came back, so the scheduled call is
  // checked by itself.
  EXPECT_TRUE(f.dropper().IsInvoking("CheckFruitIsInDangerHeight"));
}

TEST_F(PowerUpRoundTest, AHammerArmedAtTheRoundsEndIsDisarmedByTheReset) {
  f.StartRound();
  f.TapObject("HammerButton");
  ASSERT_TRUE(GameManager::HammerSelected());
  EndRound(f);
  f.StartRound();
  EXPECT_FALSE(GameManager::HammerSelected());
  const game::CheckBoxColor& toggle = *f.ui().inGameUI->_hammerCheck;
  // The button's colour is held apart from the selected flag, so the reset has to put back both.
  EXPECT_EQ(toggle.image->color, toggle.disableSpt);
  // The first tap of the round drops the waiting fruit.
  const Ref<GFruit> waiting = f.dropper().nextGFruit;
  TapPlayField(f);
  f.Frames(5);
  // Both checks are needed: the dropper has let go of the fruit, and the fruit still exists and is
  // falling, so the tap dropped it and did not smash it.
  EXPECT_NE(f.dropper().nextGFruit, waiting);
  EXPECT_FALSE(waiting->gameObject().GetComponent<platform::Rigidbody2D>()->isKinematic());
}

// ---- the kit under the game ----

TEST(GameSceneKitTest, TheGameSceneLoadedTwiceReportsThroughTheSurvivingSender) {
  GameSceneFixture f;
  f.StartRound();
  EndRound(f);
  f.engine().LoadScene(scenes::kGameScene);
  f.Frames(2);
  EXPECT_EQ(Errors(f), std::vector<std::string>{});
  ASSERT_TRUE(Shown(f, "StartButton"));
  f.StartRound();
  GameManager::Score(9);
  EndRound(f);
  f.Frames(2);
  EXPECT_EQ(Errors(f), std::vector<std::string>{});
  // One event per load, and below one per round: a second sender reporting beside the first would
  // push these counts above 2.
  EXPECT_EQ(StoredValues("application_start").size(), 2u);
  EXPECT_EQ(StoredValues("start_level").size(), 2u);
  EXPECT_EQ(StoredValues("end_level").size(), 2u);
  const auto scores = StoredValues("level_score_change");
  ASSERT_EQ(scores.size(), 2u);
  // Reports are stored in order, so index 1 belongs to the round played after the second load.
  EXPECT_EQ(scores[1].at("level_score"), 9);
}

TEST(GameSceneKitTest, WithNoSenderLeftTheRoundsPlayOnAndReportNothing) {
  GameSceneFixture f;
  f.StartRound();
  // The object is gone at once, so the end of the running round already has to do without a
  // sender.
  f.engine().DestroyImmediate(f.Object("GameEventSender"));
  GameManager::Score(5);
  EndRound(f);
  f.StartRound();
  EndRound(f);
  f.Frames(2);
  EXPECT_EQ(Errors(f), std::vector<std::string>{});
  EXPECT_EQ(f.log().Count("Playing Round"), 2);
  // The best score is saved without the sender's help, and the second round, which adds no points,
  // does not overwrite the 5.
  EXPECT_EQ(platform::Preferences::GetInt("bestScore", -1), 5);
}

// What matters is the value's type and not its size: each case stores its key as a float or an int
// that the statistics file does not accept for that key.
struct MistypedStat {
  const char* key;
  platform::StatsValue value;
};

// gtest finds this function by its name and prints the key when a case fails, instead of the raw
// bytes of the struct.
void PrintTo(const MistypedStat& c, std::ostream* out) { *out << c.key; }

class MistypedStatisticsTest : public testing::TestWithParam<MistypedStat> {};

TEST_P(MistypedStatisticsTest, IsMovedAsideWithOneWarningAndTheGamePlays) {
  const MistypedStat& c = GetParam();
  std::vector<uint8_t> bytes;
  GameSceneFixture::Options options;
  // The bad file has to lie there before the scene loads, because the statistics are read during
  // the load. The bytes are kept outside the lambda for the comparison further down.
  options.beforeLoad = [&] {
    // Beside a well-typed statistic, which goes aside with the rest of the file.
    const char* other =
        std::string(c.key) == "total_nb_bonus" ? "total_nb_obstacle" : "total_nb_bonus";
    // The well-typed entry uses a key other than the tested one, so that the two never collide:
    // for total_nb_bonus it is total_nb_obstacle.
    bytes = platform::nrbf::Documents::WriteStats({{other, 2}, {c.key, c.value}});
    platform::AtomicFile::Write(tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH(), bytes);
  };
  GameSceneFixture f(options);
  const std::string path = tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH();
  int warnings = 0;
  for (const auto& line : f.log().lines())
    warnings += line.text.starts_with("[ProtoData] Unreadable statistics file " + path);
  EXPECT_EQ(warnings, 1);
  // The end of the moved file's name is not fixed, so it is searched for by its beginning.
  std::vector<fs::path> aside;
  for (auto& e : fs::directory_iterator(f.dataDir().path()))
    if (e.path().filename().string().starts_with("proto_info_storage.data.damaged-"))
      aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  // Equal bytes show that the file was moved as it was and not rewritten, so its contents can
  // still be recovered.
  EXPECT_EQ(platform::AtomicFile::Read(aside[0].string()), bytes);

  for (int round = 0; round < 2; ++round) {
    f.StartRound();
    GameManager::Score(7 + round);
    EndRound(f);
  }
  f.Frames(2);
  EXPECT_EQ(Errors(f), std::vector<std::string>{});
  EXPECT_EQ(f.log().Count("Playing Round"), 2);
  const auto started = StoredValues("start_level");
  // In the played_games case the damaged file held 3.0; a count carried over from it would pass 2
  // by the second round.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].at("played_games"), 2) << "counted from an empty store";
  EXPECT_EQ(StoredValues("level_score_change").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Keys, MistypedStatisticsTest,
                         testing::Values(MistypedStat{"played_games", 3.0f},
                                         MistypedStat{"total_app_time", 12},
                                         MistypedStat{"total_played_time", 5},
                                         MistypedStat{"total_nb_obstacle", 1.5f},
                                         MistypedStat{"total_nb_bonus", 4.0f},
                                         MistypedStat{"total_soft_currency", 10.0f}),
                         [](const auto& param) { return std::string(param.param.key); });

} // namespace

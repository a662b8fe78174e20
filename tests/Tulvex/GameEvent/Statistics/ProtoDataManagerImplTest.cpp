/*
 * Tests the statistics manager against a real engine, storage file, clock and frame-rate monitor,
 * with game time advanced by hand in fixed frames. Start() wires these together. From then on a
 * test calls the manager, runs frames and checks getters, captured log lines or the statistics
 * file. Level calls drive both the played-games count and the level clock. The manager hands its
 * data to the store after every five seconds of game time, and the store writes the file one
 * second later, so the expected values depend on how many frames have run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/KitTestScene.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataManagerImpl.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"

using platform::StatsMap;
using tulvex::LogLevel;
using tulvex::ProtoDataManagerImpl;
using tulvex::TrackingLevelStatus;

namespace {

constexpr float kFrame = 1.0f / 64; // exact in binary

// Shared text of the refusals that AddObstacle, AddBonus, SetLevelScore and SetLevelProgress give
// outside the Started state.
constexpr const char* kNotStarted =
    "[ProtoData] Level tracking is not started, call StartLevel() first";

// Returns the message of a runtime_error thrown by the call, or an empty string when nothing is
// thrown, so one comparison covers both acceptance and refusal. Exceptions of other types pass
// through and fail the test.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Members are destroyed in reverse order, so the manager and store go first, while the launcher
// they point to still exists, and the data folder outlives the engine. The component references
// must stay below the engine that owns their objects.
class ProtoDataManagerImplTest : public ::testing::Test {
protected:
  void Seconds(float seconds) {
    // Adding 0.5 rounds to the nearest frame instead of truncating: 4.5 seconds gives exactly 288
    // frames.
    for (int i = 0; i < static_cast<int>(seconds * 64 + 0.5f); ++i) engine->Frame(kFrame);
  }
  // Wires the manager as the application graph does.
  ProtoDataManagerImpl& Start(LogLevel level = LogLevel::Release) {
    store = std::make_shared<tulvex::ProtoDataStorageFile>(&launcher);
    // On a repeated Start() the new manager is built before the assignment destroys the old one,
    // so both exist for a moment.
    manager = std::make_unique<ProtoDataManagerImpl>(
        store, kittest::WeakTo<tulvex::FpsManager>(fps), &launcher, level);
    // The clock must be initialised before the manager, because the manager's Init starts the app
    // clock and the clock refuses operations before its own Init.
    time.Init(*store, level);
    manager->Init(kittest::WeakTo<tulvex::ProtoTimeManager>(time));
    return *manager;
  }

  kittest::DataFolderScope folder;
  testsupport::LogCapture log;
  std::optional<platform::Engine> engine{std::in_place};
  kittest::Launcher& launcher = engine->CreateObject("launcher").AddComponent<kittest::Launcher>();
  tulvex::ProtoTimeManagerBehavior& time =
      engine->CreateObject("time").AddComponent<tulvex::ProtoTimeManagerBehavior>();
  tulvex::FpsManagerBehavior& fps =
      engine->CreateObject("fps").AddComponent<tulvex::FpsManagerBehavior>();
  std::shared_ptr<tulvex::ProtoDataStorageFile> store;
  std::unique_ptr<ProtoDataManagerImpl> manager;
};

// The same message is used for every missing collaborator, so each call leaves out just one and
// passes valid ones for the rest. A refused Init leaves the manager in the Stopped state.
TEST_F(ProtoDataManagerImplTest, EveryCollaboratorIsRequired) {
  auto storage = std::make_shared<tulvex::ProtoDataStorageFile>(&launcher);
  auto fpsManager = kittest::WeakTo<tulvex::FpsManager>(fps);
  EXPECT_EQ(ErrorOf([&] { ProtoDataManagerImpl(nullptr, fpsManager, &launcher, LogLevel::Debug); }),
            "Object is null");
  EXPECT_EQ(ErrorOf([&] { ProtoDataManagerImpl(storage, {}, &launcher, LogLevel::Debug); }),
            "Object is null");
  EXPECT_EQ(ErrorOf([&] { ProtoDataManagerImpl(storage, fpsManager, nullptr, LogLevel::Debug); }),
            "Object is null");
  ProtoDataManagerImpl made(storage, fpsManager, &launcher, LogLevel::Release);
  EXPECT_EQ(ErrorOf([&] { made.Init({}); }), "Object is null");
  EXPECT_EQ(made.GetTrackingLevelStatus(), TrackingLevelStatus::Stopped);
}

TEST_F(ProtoDataManagerImplTest, LevelTrackingFollowsItsStateMachine) {
  using Op = void (ProtoDataManagerImpl::*)();
  const Op start = &ProtoDataManagerImpl::StartLevel, stop = &ProtoDataManagerImpl::StopLevel,
           pause = &ProtoDataManagerImpl::PauseLevel, resume = &ProtoDataManagerImpl::ResumeLevel;
  const std::string startRefused = "[ProtoData] Stop level before calling StartLevel()";
  const std::string stopRefused =
      "[ProtoData] Level tracking is already stopped, call StartLevel() first";
  const std::string pauseRefused =
      "[ProtoData] You can't pause a tracking level that is not Started";
  const std::string resumeRefused =
      "[ProtoData] You can't resume a tracking level that is not paused";
  // One step of the state machine: the operations that reach the initial state, the operation
  // under test, its expected message and the state it must leave behind.
  struct Case {
    std::vector<Op> before;
    Op op;
    std::string refusal; // empty: accepted
    TrackingLevelStatus after;
  };
  // The first twelve rows try all four operations from Stopped, Started and Paused. The last two
  // check that a resumed level can be stopped and that a stopped level refuses a second stop.
  const Case cases[] = {
      {{}, start, "", TrackingLevelStatus::Started},
      {{}, stop, stopRefused, TrackingLevelStatus::Stopped},
      {{}, pause, pauseRefused, TrackingLevelStatus::Stopped},
      {{}, resume, resumeRefused, TrackingLevelStatus::Stopped},
      {{start}, start, startRefused, TrackingLevelStatus::Started},
      {{start}, stop, "", TrackingLevelStatus::Stopped},
      {{start}, pause, "", TrackingLevelStatus::Paused},
      {{start}, resume, resumeRefused, TrackingLevelStatus::Started},
      {{start, pause}, start, startRefused, TrackingLevelStatus::Paused},
      {{start, pause}, stop, "", TrackingLevelStatus::Stopped},
      {{start, pause}, pause, pauseRefused, TrackingLevelStatus::Paused},
      {{start, pause}, resume, "", TrackingLevelStatus::Started},
      {{start, pause, resume}, stop, "", TrackingLevelStatus::Stopped},
      {{start, stop}, stop, stopRefused, TrackingLevelStatus::Stopped},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Case& c = cases[i];
    // A new manager for each row, so it begins in Stopped whatever state the previous row ended
    // in.
    ProtoDataManagerImpl& m = Start();
    for (Op op : c.before) (m.*op)();
    // Read after the preparatory calls, since an accepted start already counts a game. For a start
    // refused while paused, the count is 1 here and must still be 1 afterwards.
    const int played = m.GetNbPlayedGames();
    log.Clear();
    EXPECT_EQ(ErrorOf([&] { (m.*c.op)(); }), c.refusal);
    EXPECT_EQ(m.GetTrackingLevelStatus(), c.after);
    if (!c.refusal.empty()) {
      EXPECT_EQ(m.GetNbPlayedGames(), played) << "a refusal changes nothing";
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

// Level time is 2 s before the pause plus 1 s after the resume, so 3 s. App time also takes in the
// 3 s of pause and the 1 s after the stop, which makes 7 s.
TEST_F(ProtoDataManagerImplTest, TransitionsDriveTheLevelClock) {
  ProtoDataManagerImpl& m = Start();
  m.StartLevel();
  Seconds(2);
  m.PauseLevel();
  Seconds(3);
  EXPECT_EQ(m.GetCurrentLevelTime(), 2.0f);
  m.ResumeLevel();
  Seconds(1);
  m.StopLevel();
  Seconds(1);
  EXPECT_EQ(m.GetCurrentLevelTime(), 3.0f);
  EXPECT_EQ(time.GetTotalPlayedTime(), 3.0f);
  EXPECT_EQ(time.GetTotalAppTime(), 7.0f) << "Init started the app clock";
}

TEST_F(ProtoDataManagerImplTest, AGameIsCountedWhenItsLevelStarts) {
  // Start() builds the store on this file, so the file has to be written first.
  kittest::WriteStatsFile({{"played_games", 3}});
  ProtoDataManagerImpl& m = Start();
  EXPECT_EQ(m.GetNbPlayedGames(), 3);
  m.StartLevel();
  EXPECT_EQ(m.GetNbPlayedGames(), 4);
  EXPECT_THROW(m.StartLevel(), std::runtime_error);
  EXPECT_EQ(m.GetNbPlayedGames(), 4) << "counted once";
  m.StopLevel();
  EXPECT_EQ(m.GetNbPlayedGames(), 4);
}

// Game time from Start(): nothing is saved at 4.5 s, the save happens at 5 s, and the file appears
// at 6 s holding the 5 s values. The next save is at 10 s and its file write at 11 s. Played and
// app time agree because the level starts before any frame has run.
TEST_F(ProtoDataManagerImplTest, TotalTimesReadZeroUntilTheFirstSaveThenFollowTheTracker) {
  ProtoDataManagerImpl& m = Start();
  m.StartLevel();
  Seconds(4.5f);
  EXPECT_EQ(time.GetTotalAppTime(), 4.5f);
  EXPECT_EQ(m.GetTotalAppTime(), 0) << "no key before the first periodic save";
  EXPECT_EQ(m.GetTotalPlayedTime(), 0);
  Seconds(0.5f);
  EXPECT_EQ(m.GetTotalAppTime(), 5.0f);
  EXPECT_EQ(m.GetTotalPlayedTime(), 5.0f);
  Seconds(0.5f);
  EXPECT_EQ(m.GetTotalAppTime(), 5.5f) << "read live from the tracker from then on";

  // The hand-over reaches the file one second after the save.
  EXPECT_FALSE(kittest::ReadStatsFile());
  Seconds(0.5f);
  EXPECT_EQ(kittest::ReadStatsFile(),
            (StatsMap{{"played_games", 1}, {"total_played_time", 5.0f}, {"total_app_time", 5.0f}}));
  // Moves from 6 s to 11 s, just far enough for the write that follows the save at 10 s.
  Seconds(5);
  EXPECT_EQ(
      kittest::ReadStatsFile(),
      (StatsMap{{"played_games", 1}, {"total_played_time", 10.0f}, {"total_app_time", 10.0f}}))
      << "saved again every five seconds";
}

TEST_F(ProtoDataManagerImplTest, TheSaveWaitsWhileTheTimeScaleIsZero) {
  ProtoDataManagerImpl& m = Start();
  m.ChangeSoftCurrencyBalance(5);
  Seconds(4);
  platform::Time::setTimeScale(0);
  Seconds(10);
  // The clock already stands at 4 s here. Zero only shows that the periodic save has not yet put
  // its key in the map.
  EXPECT_EQ(m.GetTotalAppTime(), 0);
  platform::Time::setTimeScale(1);
  // One more second completes the five for the save, and the next lets the store write. The file
  // therefore holds an app time of 5 s, not 6 s, and no played time because no level was started.
  Seconds(2);
  EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"total_soft_currency", 5},
                                                {"total_played_time", 0.0f},
                                                {"total_app_time", 5.0f}}));
}

TEST_F(ProtoDataManagerImplTest, LevelCountsResetAtStartWhileTotalsAndTheScoreCarryOver) {
  kittest::WriteStatsFile({{"total_nb_obstacle", 10}, {"total_nb_bonus", 1}});
  ProtoDataManagerImpl& m = Start();
  m.StartLevel();
  // Each amount goes to both counters: the level goes from 0 to 5 and the total from the stored 10
  // to 15.
  m.AddObstacle(3);
  m.AddObstacle(2);
  m.AddBonus(4);
  m.SetLevelScore(120);
  m.SetLevelProgress(0.75f);
  EXPECT_EQ(m.GetLevelNbObstacle(), 5);
  EXPECT_EQ(m.GetTotalNbObstacle(), 15);
  EXPECT_EQ(m.GetLevelNbBonus(), 4);
  EXPECT_EQ(m.GetTotalNbBonus(), 5);
  m.StopLevel();

  // All four setters are refused once the level is stopped. The score and the total checked below
  // must be unchanged by the attempts.
  for (auto refused : std::vector<std::function<void()>>{
           [&] { m.AddObstacle(1); }, [&] { m.AddBonus(1); }, [&] { m.SetLevelScore(5); },
           [&] { m.SetLevelProgress(1); }})
    EXPECT_EQ(ErrorOf(refused), kNotStarted);
  EXPECT_EQ(m.GetLevelScore(), 120) << "readable after the stop";
  EXPECT_EQ(m.GetTotalNbObstacle(), 15);

  m.StartLevel();
  EXPECT_EQ(m.GetLevelNbObstacle(), 0);
  EXPECT_EQ(m.GetLevelNbBonus(), 0);
  EXPECT_EQ(m.GetTotalNbObstacle(), 15);
  EXPECT_EQ(m.GetLevelScore(), 120) << "carried into the next level until set";
  EXPECT_EQ(m.GetLevelProgress(), 0.75f);
  m.AddObstacle(-2);
  EXPECT_EQ(m.GetLevelNbObstacle(), -2) << "amounts are applied as given";

  m.PauseLevel();
  EXPECT_EQ(ErrorOf([&] { m.AddBonus(1); }), kNotStarted) << "paused is not started";
}

// The first two changes are made with no level running: 0 + 20 - 50 gives -30. The last is made in
// a started level and brings the balance back to 0.
TEST_F(ProtoDataManagerImplTest, SoftCurrencyChangesInAnyStateAndMayGoNegative) {
  ProtoDataManagerImpl& m = Start();
  m.ChangeSoftCurrencyBalance(20);
  m.ChangeSoftCurrencyBalance(-50);
  EXPECT_EQ(m.GetSoftCurrencyBalance(), -30);
  m.StartLevel();
  m.ChangeSoftCurrencyBalance(30);
  EXPECT_EQ(m.GetSoftCurrencyBalance(), 0);
}

TEST_F(ProtoDataManagerImplTest, DebugLogsItsLinesExactly) {
  kittest::WriteStatsFile({{"played_games", 3}, {"total_nb_bonus", 6}});
  ProtoDataManagerImpl& m = Start(LogLevel::Debug);
  // Drops whatever the wiring logged at Debug level, such as the start of the app clock.
  log.Clear();
  m.StartLevel();
  m.AddBonus(1); // level count 1, total 7
  log.Clear();
  m.AddBonus(2);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"[ProtoData] Level Bonus from 1 to 3",
                                                   "[ProtoData] Total Bonus from 7 to 9"}));
  log.Clear();
  // The stored count of 3 became 4 at the first start, so the second start below logs 4 to 5. That
  // line comes before the clock's own start line.
  m.AddObstacle(4);
  m.ChangeSoftCurrencyBalance(-5);
  m.StopLevel();
  m.StartLevel();
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "[ProtoData] Level Obstacle from 0 to 4",
                             "[ProtoData] Total Obstacle from 0 to 4",
                             "[ProtoData] Soft Currency from 0 to -5",
                             "[ProtoTime] Stop tracking level time",
                             "[ProtoData] Nb Played Games from 4 to 5",
                             "[ProtoTime] Start tracking level time",
                         }));

  log.Clear();
  // No frame has run until now, so the first periodic save falls exactly at the end of these five
  // seconds, and the store's write is still a second away.
  Seconds(5);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, "[ProtoData] Requesting data save on disk\n"
                                 "{\"played_games\":5,\"total_nb_bonus\":9,\"total_nb_obstacle\":4,"
                                 "\"total_soft_currency\":-5}")
      << "the map as it was before the times were put";
}

TEST_F(ProtoDataManagerImplTest, ReleaseLogsNothing) {
  ProtoDataManagerImpl& m = Start(LogLevel::Release);
  m.StartLevel();
  m.AddBonus(2);
  m.AddObstacle(1);
  m.ChangeSoftCurrencyBalance(3);
  m.PauseLevel();
  m.ResumeLevel();
  m.StopLevel();
  // Six seconds take in a periodic save and the file write after it, so those paths are checked
  // for silence too.
  Seconds(6);
  // The streamed text is evaluated only on failure, when the list has an entry, so front() is not
  // reached on an empty list.
  EXPECT_TRUE(log.lines().empty()) << log.texts().front();
}

TEST_F(ProtoDataManagerImplTest, ReportsTheMonitorsFrameRateAndFailsCleanlyWhenItIsGone) {
  ProtoDataManagerImpl& m = Start();
  engine->Frame(1.0f / 50);
  EXPECT_EQ(m.GetFps(), 50);
  // The manager was given only a weak link to the monitor, so once the monitor is freed GetFps()
  // must throw.
  engine->DestroyImmediate(fps.gameObject());
  engine->Frame(kFrame); // frees the monitor
  EXPECT_EQ(ErrorOf([&] { m.GetFps(); }), "Object is null");
}

// The fixture still holds the store and keeps running frames beyond the 5 s save and the 6 s
// write. The missing file therefore shows that the manager's periodic task ended with it.
TEST_F(ProtoDataManagerImplTest, AManagerThatGoesAwayStopsItsPeriodicSave) {
  Start();
  manager.reset();
  Seconds(7);
  EXPECT_FALSE(kittest::ReadStatsFile());
}

} // namespace

/*
 * Tests the component that accumulates app time, played time and current level time from the
 * engine's frames. Init loads the two totals from a store and sets the log level, and it must come
 * before any tracking call. After that, app time runs on its own, while level and played time grow
 * only between a level's start or resume and its pause or stop. The tests run known numbers of
 * frames and compare the clocks, mostly exactly, and check how wrong types and very large totals
 * are handled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/KitTestScene.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataConstants.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"

using tulvex::LogLevel;
using tulvex::ProtoTimeManagerBehavior;

namespace {

constexpr float kFrame = 1.0f / 64; // exact in binary: the sums below are exact

class ProtoTimeManagerBehaviorTest : public ::testing::Test {
protected:
  void Seconds(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 64 + 0.5f); ++i) engine->Frame(kFrame);
  }
  // The store exists only for this call, so the tracker has to take its totals during Init and
  // cannot rely on the store afterwards.
  void InitFromStore(LogLevel level = LogLevel::Release) {
    tulvex::ProtoDataStorageFile store(&launcher);
    tracker.Init(store, level);
  }

  kittest::DataFolderScope folder;
  testsupport::LogCapture log;
  std::optional<platform::Engine> engine{std::in_place};
  kittest::Launcher& launcher = engine->CreateObject("launcher").AddComponent<kittest::Launcher>();
  ProtoTimeManagerBehavior& tracker =
      engine->CreateObject("time").AddComponent<ProtoTimeManagerBehavior>();
};

TEST_F(ProtoTimeManagerBehaviorTest, OperationsBeforeInitAreRefusedAndChangeNothing) {
  const std::vector<std::function<void()>> operations = {
      [&] { tracker.StartTrackingAppTime(); },    [&] { tracker.StartTrackingLevelTime(); },
      [&] { tracker.StopTrackingLevelTime(); },   [&] { tracker.PauseTrackingLevelTime(); },
      [&] { tracker.ResumeTrackingLevelTime(); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE(i);
    try {
      operations[i]();
      // Records the failure without leaving the loop, so the remaining operations are still tried.
      ADD_FAILURE() << "accepted before Init";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "ProtoTimeManager should be initialized before calling any method, "
                             "make sure to call Init()");
    }
  }
  // Frames reach the component even before Init, and they must not add to any clock.
  Seconds(1);
  EXPECT_EQ(tracker.GetCurrentLevelTime(), 0);
  EXPECT_EQ(tracker.GetTotalAppTime(), 0);
  EXPECT_EQ(tracker.GetTotalPlayedTime(), 0);
  EXPECT_TRUE(log.lines().empty());
}

// The level runs for 3 s and then 2 s around a 5 s pause. That gives 5 s for the level and 10 s
// for the app, then 14 s after four more seconds with no level.
TEST_F(ProtoTimeManagerBehaviorTest, PausedTimeCountsForTheAppButNotForTheLevel) {
  InitFromStore();
  tracker.StartTrackingAppTime();
  tracker.StartTrackingLevelTime();
  Seconds(3);
  tracker.PauseTrackingLevelTime();
  Seconds(5);
  tracker.ResumeTrackingLevelTime();
  Seconds(2);
  tracker.StopTrackingLevelTime();
  EXPECT_EQ(tracker.GetCurrentLevelTime(), 5.0f);
  EXPECT_EQ(tracker.GetTotalPlayedTime(), 5.0f);
  EXPECT_EQ(tracker.GetTotalAppTime(), 10.0f);

  Seconds(4);
  EXPECT_EQ(tracker.GetCurrentLevelTime(), 5.0f) << "a stopped level keeps its length";
  EXPECT_EQ(tracker.GetTotalPlayedTime(), 5.0f);
  EXPECT_EQ(tracker.GetTotalAppTime(), 14.0f) << "app time runs between levels";
  // Only the current level's time goes back to zero; the totals are not part of this reset.
  tracker.StartTrackingLevelTime();
  EXPECT_EQ(tracker.GetCurrentLevelTime(), 0) << "the next start resets it";
}

TEST_F(ProtoTimeManagerBehaviorTest, NothingGrowsWhileTheTimeScaleIsZero) {
  InitFromStore();
  tracker.StartTrackingAppTime();
  tracker.StartTrackingLevelTime();
  platform::Time::setTimeScale(0);
  Seconds(3);
  EXPECT_EQ(tracker.GetTotalAppTime(), 0);
  EXPECT_EQ(tracker.GetCurrentLevelTime(), 0);
  EXPECT_EQ(tracker.GetTotalPlayedTime(), 0);
}

// The totals go on from the stored values, 120.5 + 2 and 60.25 + 2, while the level time starts
// from zero and reads 2.
TEST_F(ProtoTimeManagerBehaviorTest, TotalsContinueFromTheStore) {
  kittest::WriteStatsFile({{"total_app_time", 120.5f}, {"total_played_time", 60.25f}});
  InitFromStore();
  EXPECT_EQ(tracker.GetTotalAppTime(), 120.5f);
  EXPECT_EQ(tracker.GetTotalPlayedTime(), 60.25f);
  tracker.StartTrackingAppTime();
  tracker.StartTrackingLevelTime();
  Seconds(2);
  EXPECT_EQ(tracker.GetTotalAppTime(), 122.5f);
  EXPECT_EQ(tracker.GetTotalPlayedTime(), 62.25f);
  EXPECT_EQ(tracker.GetCurrentLevelTime(), 2.0f);
}

// A store that hands over whatever map it was given.
struct MapStore : tulvex::ProtoDataStorage {
  // Passes values on unchecked, which lets a wrongly typed entry reach Init. The file store would
  // set such a file aside first.
  platform::StatsMap map;
  platform::StatsMap GetSavedDatas() override { return map; }
  void SaveDatas(const platform::StatsMap& dictionary) override { map = dictionary; }
};

TEST_F(ProtoTimeManagerBehaviorTest, AnIntegerWhereATimeBelongsIsATypeError) {
  MapStore store;
  // A plain 120 is stored as an integer, not as a float.
  store.map = {{"total_app_time", 120}};
  EXPECT_THROW(tracker.Init(store, LogLevel::Release), std::runtime_error);
  EXPECT_THROW(tracker.StartTrackingAppTime(), std::runtime_error) << "still not initialised";
}

// One wrong entry rejects the whole file: the valid 60.25 is lost along with the integer, and both
// totals begin at zero. The single log line is the store's report.
TEST_F(ProtoTimeManagerBehaviorTest, AnIntegerTimeInTheFileSetsTheFileAsideAndTimesFromZero) {
  kittest::WriteStatsFile({{"total_app_time", 120}, {"total_played_time", 60.25f}});
  InitFromStore();
  EXPECT_EQ(log.lines().size(), 1u);
  tracker.StartTrackingAppTime();
  Seconds(2);
  EXPECT_EQ(tracker.GetTotalAppTime(), 2.0f);
  EXPECT_EQ(tracker.GetTotalPlayedTime(), 0);
}

TEST_F(ProtoTimeManagerBehaviorTest, DebugWritesOneExactLinePerOperationAndReleaseNone) {
  auto runAll = [&] {
    tracker.StartTrackingAppTime();
    tracker.StartTrackingLevelTime();
    tracker.PauseTrackingLevelTime();
    tracker.ResumeTrackingLevelTime();
    tracker.StopTrackingLevelTime();
  };
  InitFromStore(LogLevel::Release);
  runAll();
  EXPECT_TRUE(log.lines().empty());

  // Initialises the same tracker a second time, now at Debug level. The Release run left the log
  // empty, so the lines compared below all come from this run.
  InitFromStore(LogLevel::Debug);
  runAll();
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "[ProtoTime] Start tracking app time",
                             "[ProtoTime] Start tracking level time",
                             "[ProtoTime] Pause tracking level time",
                             "[ProtoTime] Resume tracking level time",
                             "[ProtoTime] Stop tracking level time",
                         }));
  for (const auto& line : log.lines()) EXPECT_EQ(line.type, platform::LogType::Info);
}

// Totals past 2^19 s, where a float summing 1/60 s frames stops growing: a minute of play at
// 60 frames a second adds a minute, to the stored float's precision.
TEST_F(ProtoTimeManagerBehaviorTest, LongTotalsKeepGrowingByEveryFrame) {
  // From 524288 (2^19) on, floats are 0.0625 apart, so adding 1/60, about 0.0167, rounds back to
  // the same number. At four million the spacing is 0.25.
  for (const float start : {0.0f, 524288.0f, 540000.0f, 4.0e6f}) {
    SCOPED_TRACE(start);
    kittest::WriteStatsFile({{tulvex::ProtoDataConstants::TotalAppTime, start},
                             {tulvex::ProtoDataConstants::TotalPlayedTime, start}});
    // Each starting value gets a new component, so no time carries over from the previous round.
    ProtoTimeManagerBehavior& fresh =
        engine->CreateObject("time").AddComponent<ProtoTimeManagerBehavior>();
    tulvex::ProtoDataStorageFile store(&launcher);
    fresh.Init(store, LogLevel::Release);
    fresh.StartTrackingAppTime();
    fresh.StartTrackingLevelTime();
    for (int i = 0; i < 60 * 60; ++i) engine->Frame(1.0f / 60);
    // Half the float's spacing at that size, plus the frames' own rounding.
    const double ulp = std::nextafter(start + 60.0f, INFINITY) - (start + 60.0f);
    // For a start of four million the tolerance is 0.125 + 0.001. For a start of zero, the spacing
    // is tiny and the 0.001 decides.
    EXPECT_NEAR(fresh.GetTotalAppTime() - start, 60.0, ulp / 2 + 1e-3);
    EXPECT_NEAR(fresh.GetTotalPlayedTime() - start, 60.0, ulp / 2 + 1e-3);
    // Level time starts at zero whatever the totals are, so it needs no allowance for their
    // coarser spacing.
    EXPECT_NEAR(fresh.GetCurrentLevelTime(), 60.0, 1e-3);
  }
}

} // namespace

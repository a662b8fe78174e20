/*
 * Tests the graph that wires the event sender, the time tracker and the frame-rate monitor
 * together at start-up. Build creates the scene objects and their references, Init then connects
 * them, and the frames run by Seconds and Frames move every clock. The device is offline, so
 * events land in a file that StoredEvents and CountStored read back. Statistics take a slower
 * path: the tracker hands totals over every five seconds and the store writes them about a second
 * later, which is why many tests stop at 5.5 s.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Tulvex/GameEvent/Catalogue/AdsEventStrategyImpl.h"
#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/KitTestScene.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"

using tulvex::LogLevel;

namespace {

constexpr float kFrame = 1.0f / 64; // exact in binary: 64 frames are one second

// Gives the exception's message, or "" when the call returns normally, so a missing exception
// shows up as a text mismatch.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class ApplicationGraphTest : public ::testing::Test, protected kittest::KitScene {};

TEST_F(ApplicationGraphTest, InitWiresTheKitInOrder) {
  // The file has to exist before Init, which is where the store loads it.
  kittest::WriteStatsFile({{"played_games", 2}, {"total_app_time", 100.0f}});
  Build();
  EXPECT_EQ(graph->GetProtoDataManager(), nullptr);
  EXPECT_EQ(graph->GetAdsStrategy(), nullptr);
  EXPECT_EQ(graph->GetGameEventSender(), sender);
  EXPECT_EQ(graph->GetFpsManager(), fps);

  graph->Init(LogLevel::Debug, 30);
  ASSERT_NE(graph->GetProtoDataManager(), nullptr);
  ASSERT_NE(graph->GetAdsStrategy(), nullptr);
  EXPECT_EQ(time->GetTotalAppTime(), 100.0f) << "the tracker took the stored totals";
  EXPECT_EQ(log.Count("[ProtoTime] Start tracking app time"), 1)
      << "the manager started app time after the tracker's own Init";

  // The sender holds the manager at once: the application start reads its counters.
  sender->SendApplicationStartEvent(1);
  ASSERT_EQ(kittest::StoredEvents().size(), 1u);
  EXPECT_EQ(
      kittest::StoredEvents()[0].value,
      R"({"max_level_app":1,"played_games":2,"total_app_time":100.0,"total_played_time":0.0})");

  // 64 frames of 1/64 s add exactly 1 to the stored 100, so the float comparison can be exact.
  Seconds(1, kFrame);
  EXPECT_EQ(time->GetTotalAppTime(), 101.0f);
  EXPECT_EQ(platform::FB::initCount(), 1);
  EXPECT_EQ(platform::FB::activationCount(), 1) << "activation once the SDK has started";
}

TEST_F(ApplicationGraphTest, AMissingReferenceStopsInitWhereItIsNeeded) {
  struct Case {
    const char* what;
    bool sender, time, fps;
    bool managerMade; // steps 2-3 ran
    bool appTimeRuns; // steps 4-5 ran
  };
  // Each row lacks one reference, and they are needed in the order monitor, tracker, sender.
  // Without the sender the tracker is already running, so the second simulated below counts as
  // 1.0; in the other two rows it stays 0.
  const Case cases[] = {
      {"no frame-rate monitor", true, true, false, false, false},
      {"no time tracker", true, false, true, true, false},
      {"no event sender", false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the engine, and with it the scene of the previous row. The old component pointers
    // dangle until Build sets them again.
    engine.emplace();
    // A damaged statistics file shows whether the store was made: it is moved aside.
    platform::AtomicFile::Write(tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH(), "damaged");
    Build(c.sender, c.time, c.fps);
    EXPECT_EQ(ErrorOf([&] { graph->Init(LogLevel::Release, 30); }), "Object is null");
    EXPECT_FALSE(platform::AtomicFile::Exists(tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH()))
        << "the store is made first";
    EXPECT_EQ(graph->GetProtoDataManager() != nullptr, c.managerMade);
    EXPECT_EQ(graph->GetAdsStrategy(), nullptr);
    // The frames run after the failed Init, to show which parts had been started before it threw.
    Seconds(1, kFrame);
    EXPECT_EQ(time->GetTotalAppTime(), c.appTimeRuns ? 1.0f : 0.0f);
    EXPECT_EQ(platform::FB::initCount(), 0) << "the social SDK comes last";
    EXPECT_THROW(sender->SendApplicationStartEvent(1), std::runtime_error)
        << "the sender was not given a manager";
  }
}

TEST_F(ApplicationGraphTest, ACriticalFrameRateIsReportedAtMostOncePerFiveSeconds) {
  Build();
  graph->Init(LogLevel::Release, 30);
  Seconds(2, 1.0f / 30);
  EXPECT_EQ(kittest::CountStored("critical_framerate"), 0) << "30 is not below the limit of 30";

  // 240 slow frames follow. The next report would be due 15 s into the stretch, past its end, so
  // the count stops at 3.
  Seconds(12, 1.0f / 20); // reported at 0 s, 5 s and 10 s of the slow stretch
  EXPECT_EQ(kittest::CountStored("critical_framerate"), 3);
  const auto events = kittest::StoredEvents();
  // The reported rate is an average, so the first report says 29 although the slow frames
  // themselves run at 20 per second.
  EXPECT_EQ(events[0].value, R"({"levelId":0,"level_time":0.0,"fps":29})")
      << "the first frame whose average drops below 30";
}

TEST_F(ApplicationGraphTest, NoReportWhileTheGameIsPausedWithTimeScaleZero) {
  Build();
  graph->Init(LogLevel::Release, 30);
  Seconds(1, 1.0f / 20);
  ASSERT_EQ(kittest::CountStored("critical_framerate"), 1);
  platform::Time::setTimeScale(0);
  // 600 frames of 1/20 s are 30 s of real time, enough for six waits if the wait ignored the time
  // scale.
  Frames(600, 1.0f / 20);
  EXPECT_EQ(kittest::CountStored("critical_framerate"), 1)
      << "the wait stands still, and a paused frame rate reads huge";
  platform::Time::setTimeScale(1);
  // Nearly one second of the wait had passed before the pause. Six more complete the five seconds
  // once, but do not reach a second round.
  Seconds(6, 1.0f / 20);
  EXPECT_EQ(kittest::CountStored("critical_framerate"), 2);
}

TEST_F(ApplicationGraphTest, TheAdvertStrategyNeedsThirtySecondsOfFrameTimeSinceInit) {
  Build();
  // Ten seconds more than the strategy needs, all spent before it exists.
  Seconds(40, 0.25f);
  graph->Init(LogLevel::Release, 0); // 4 fps: no critical reports in the way
  tulvex::AdsEventStrategy& ads = *graph->GetAdsStrategy();
  ads.SendAdEventIfAppropriate();
  EXPECT_EQ(kittest::CountStored("simulate_ad_display"), 0) << "time before Init does not count";

  // 119 frames of 0.25 s make 29.75 s, and one more makes exactly 30. The step is exact in binary,
  // so the limit is hit without rounding.
  Seconds(29.75f, 0.25f);
  ads.SendAdEventIfAppropriate();
  EXPECT_EQ(kittest::CountStored("simulate_ad_display"), 0) << "29.75 s: dropped, not deferred";
  Seconds(0.25f, 0.25f);
  ads.SendAdEventIfAppropriate();
  // The first call sent the event and set the time back to 0, so this one finds no time gathered
  // and sends nothing.
  ads.SendAdEventIfAppropriate();
  EXPECT_EQ(kittest::CountStored("simulate_ad_display"), 1) << "30 s: once, then from 0 again";
  EXPECT_EQ(kittest::StoredEvents().back().value, "");

  Seconds(29.75f, 0.25f);
  ads.SendAdEventIfAppropriate();
  EXPECT_EQ(kittest::CountStored("simulate_ad_display"), 1);
  Seconds(0.25f, 0.25f);
  ads.SendAdEventIfAppropriate();
  EXPECT_EQ(kittest::CountStored("simulate_ad_display"), 2);
}

TEST_F(ApplicationGraphTest, TheAdvertStrategyNeedsASender) {
  // An empty reference is refused in the constructor, so no strategy can exist without a sender.
  EXPECT_EQ(ErrorOf([] { tulvex::AdsEventStrategyImpl strategy({}); }), "Object is null");
}

TEST_F(ApplicationGraphTest, AnInitialisedSocialSdkIsActivatedAtOnce) {
  Build();
  platform::FB::Init({});
  // The SDK finishes its initialisation during a frame. No frame runs after the graph's Init
  // below, so the activation must happen inside that call.
  Frames(1);
  ASSERT_TRUE(platform::FB::IsInitialized());
  graph->Init(LogLevel::Release, 30);
  EXPECT_EQ(platform::FB::activationCount(), 1);
  EXPECT_EQ(platform::FB::initCount(), 1) << "not initialised again";
}

TEST_F(ApplicationGraphTest, PauseAndQuitWriteTheLastHandOverAtOnce) {
  struct Case {
    const char* what;
    std::function<void(platform::Engine&)> event;
  };
  const Case cases[] = {
      {"pause", [](platform::Engine& e) { e.RaisePause(true); }},
      {"quit", [](platform::Engine& e) { e.RaiseQuit(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH());
    engine.emplace();
    Build();
    graph->Init(LogLevel::Release, 30);
    sender->SendStartLevelEvent(1, 0, 0);
    Seconds(5.5f, kFrame); // handed over at 5 s, the write would come at 6 s
    // ReadStatsFile first drains the file writer, so a missing file means that no write was even
    // queued.
    ASSERT_FALSE(kittest::ReadStatsFile());
    engine->RaisePause(false);
    EXPECT_FALSE(kittest::ReadStatsFile()) << "resuming writes nothing";
    c.event(*engine);
    const auto written = kittest::ReadStatsFile();
    ASSERT_TRUE(written);
    // Both totals are 5.0 and not 5.5: what gets written is the last hand-over, not the time at
    // the moment of the event.
    EXPECT_EQ(*written,
              (platform::StatsMap{
                  {"played_games", 1}, {"total_played_time", 5.0f}, {"total_app_time", 5.0f}}));
  }
}

TEST_F(ApplicationGraphTest, ASecondInitTakesOverTheStatisticsWithoutLosingAny) {
  Build();
  graph->Init(LogLevel::Release, 30);
  sender->SendStartLevelEvent(1, 0, 0);
  Seconds(5.5f, kFrame); // handed over at 5 s, not written yet
  // Comes before the write due at 6 s. If the old store were dropped without writing, the played
  // game would be lost and the new manager would start from 0.
  graph->Init(LogLevel::Release, 30);
  const auto written = kittest::ReadStatsFile();
  ASSERT_TRUE(written) << "the old store wrote its waiting hand-over first";
  EXPECT_EQ(written->front(), (std::pair<std::string, platform::StatsValue>{"played_games", 1}));
  EXPECT_EQ(graph->GetProtoDataManager()->GetNbPlayedGames(), 1);

  sender->SendStartLevelEvent(2, 0, 0); // through the new manager
  EXPECT_EQ(graph->GetProtoDataManager()->GetNbPlayedGames(), 2);
  // Long enough for the new store to get its first hand-over at 5 s and write it a second later.
  Seconds(6, kFrame);
  EXPECT_EQ(kittest::ReadStatsFile()->front(),
            (std::pair<std::string, platform::StatsValue>{"played_games", 2}));
}

TEST_F(ApplicationGraphTest, AGraphThatGoesAwayTakesItsManagerBackFromTheSender) {
  Build();
  graph->Init(LogLevel::Release, 30);
  Frames(1);
  engine->DestroyImmediate(graph->gameObject());
  // Frames keep running so that the monitor publishes after its listener is gone, which would
  // touch freed memory if the graph were still subscribed.
  Frames(2); // the graph is freed; the monitor still publishes
  EXPECT_THROW(sender->SendStartLevelEvent(1, 0, 0), std::runtime_error);
  EXPECT_NO_THROW(sender->SendEnterMenuEvent("menu")) << "events without statistics still go";
}

} // namespace

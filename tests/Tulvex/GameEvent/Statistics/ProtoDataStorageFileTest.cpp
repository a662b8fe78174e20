/*
 * Tests the store that loads the statistics map from disk and writes it back with a delay. A
 * hand-over replaces any waiting one and is written after one second of game time, on a separate
 * file writer, while Flush writes at once and waits for the result. The tests step through that
 * path with exact frame counts, then look at the file, the log and HasUnsavedData. They also cover
 * restarts, failed writes, unreadable files and a store destroyed while a write is still waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>

#include "Tulvex/GameEvent/KitTestScene.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"

using platform::StatsMap;
using tulvex::ProtoDataStorageFile;

namespace {

// Frames of 1/64 s: exact in binary, so 64 frames are exactly one second.
constexpr float kFrame = 1.0f / 64;

// The stores are locals of the tests, so they are destroyed before the fixture's launcher and
// engine.
class ProtoDataStorageFileTest : public ::testing::Test {
protected:
  // Frames for `seconds` of game time; then the file writer finishes what it was handed, and a
  // frame that takes no time lets the store see the outcome.
  void Seconds(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 64 + 0.5f); ++i) engine->Frame(kFrame);
    platform::FileWriter::Shared().Drain();
    engine->Frame(0);
  }
  std::string path() const { return ProtoDataStorageFile::STORAGE_FILE_PATH(); }
  bool FileExists() const {
    // Writes happen on the file writer, so the check waits for them first. Without this, a file
    // just about to appear would be reported as absent.
    platform::FileWriter::Shared().Drain();
    return std::filesystem::exists(path());
  }
  // Collects the damaged files that the store has renamed, recognised by the prefix it gives them
  // in the test's data folder.
  std::vector<std::filesystem::path> FilesAside() const {
    std::vector<std::filesystem::path> out;
    for (auto& entry : std::filesystem::directory_iterator(folder.dir().path()))
      if (entry.path().filename().string().starts_with("proto_info_storage.data.damaged-"))
        out.push_back(entry.path());
    return out;
  }

  kittest::DataFolderScope folder;
  testsupport::LogCapture log;
  std::optional<platform::Engine> engine{std::in_place};
  kittest::Launcher& launcher = engine->CreateObject("launcher").AddComponent<kittest::Launcher>();
};

TEST_F(ProtoDataStorageFileTest, AMissingLauncherIsRefused) {
  try {
    ProtoDataStorageFile store(nullptr);
    // FAIL() records the failure and returns, so a store that is wrongly accepted cannot pass
    // unnoticed.
    FAIL() << "a store without a launcher was made";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Object is null");
  }
}

TEST_F(ProtoDataStorageFileTest, FirstRunStartsEmptyAndCreatesNothingUntilTheFirstWrite) {
  EXPECT_EQ(path(), folder.dir().str() + "/proto_info_storage.data");
  ProtoDataStorageFile store(&launcher);
  EXPECT_TRUE(store.GetSavedDatas().empty());
  Seconds(3);
  EXPECT_FALSE(FileExists()) << "nothing to write yet";

  store.SaveDatas({{"played_games", 1}});
  // Runs 63 frames, one short of the full second. The single frame after it must trigger the
  // write, which pins the delay to the exact frame.
  Seconds(63.0f / 64);
  EXPECT_FALSE(FileExists()) << "the write waits one second";
  Seconds(1.0f / 64);
  EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"played_games", 1}}));
}

// The hand-overs come at 0 s and 0.5 s. A write left from the first would show by 1.25 s; the
// second is due at 1.5 s and must hold the second map.
TEST_F(ProtoDataStorageFileTest, TwoHandOversHalfASecondApartGiveOneWriteOfTheSecond) {
  ProtoDataStorageFile store(&launcher);
  store.SaveDatas({{"played_games", 1}});
  Seconds(0.5f);
  store.SaveDatas({{"played_games", 2}, {"total_app_time", 4.5f}});
  Seconds(0.75f);
  EXPECT_FALSE(FileExists()) << "1.25 s after the first hand-over: its write was dropped";
  Seconds(0.25f);
  EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"played_games", 2}, {"total_app_time", 4.5f}}));

  // With the file removed, any further write in the next three seconds would bring it back.
  std::filesystem::remove(path());
  Seconds(3);
  EXPECT_FALSE(FileExists()) << "exactly one write";
  EXPECT_FALSE(store.HasUnsavedData());
}

TEST_F(ProtoDataStorageFileTest, MapsAreCopiedInAndOut) {
  ProtoDataStorageFile store(&launcher);
  StatsMap given{{"played_games", 3}};
  store.SaveDatas(given);
  // Changing the caller's map after the hand-over must affect neither what the store returns nor
  // what it writes a second later.
  given[0].second = 99;
  given.emplace_back("total_nb_bonus", 1);

  StatsMap taken = store.GetSavedDatas();
  taken[0].second = 77;
  EXPECT_EQ(store.GetSavedDatas(), (StatsMap{{"played_games", 3}}));
  Seconds(1);
  EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"played_games", 3}}));
}

TEST_F(ProtoDataStorageFileTest, ValuesKeepTheirTypesOverARestart) {
  // Mixes integers and floats at the edges: a whole float, zero, a negative number and the largest
  // 32-bit integer.
  const StatsMap saved{{"played_games", 3},          {"total_app_time", 12.0f},
                       {"total_played_time", 0.25f}, {"total_nb_obstacle", 0},
                       {"total_nb_bonus", -4},       {"total_soft_currency", 2147483647}};
  {
    // The inner scope ends this store after its write, so the next one can only get the values
    // from the file.
    ProtoDataStorageFile store(&launcher);
    store.SaveDatas(saved);
    Seconds(1);
  }
  ProtoDataStorageFile restarted(&launcher);
  const StatsMap loaded = restarted.GetSavedDatas();
  ASSERT_EQ(loaded, saved);
  EXPECT_TRUE(std::holds_alternative<float>(loaded[1].second))
      << "a whole float stays a float, not an integer";
  EXPECT_TRUE(std::holds_alternative<int32_t>(loaded[3].second));
}

TEST_F(ProtoDataStorageFileTest, TimeScaleZeroHoldsTheWrite) {
  ProtoDataStorageFile store(&launcher);
  store.SaveDatas({{"played_games", 1}});
  // Half a second before the freeze and half after it add up to the one second the write needs.
  // The five seconds at scale zero count for nothing.
  Seconds(0.5f);
  platform::Time::setTimeScale(0);
  Seconds(5);
  EXPECT_FALSE(FileExists());
  platform::Time::setTimeScale(1);
  Seconds(0.5f);
  EXPECT_TRUE(FileExists());
}

TEST_F(ProtoDataStorageFileTest, TheFrameDoesNotWaitForTheDiskButFlushDoes) {
  ProtoDataStorageFile store(&launcher);
  // A disk that does not answer: the file writer is held up until released.
  std::promise<void> release;
  // The shared future keeps this task copyable. Until the promise is set, the task blocks the
  // writer, and the store's write waits behind it.
  platform::FileWriter::Shared().Submit([gate = release.get_future().share()] { gate.wait(); });
  store.SaveDatas({{"played_games", 6}});
  // Frames are run directly because Seconds() drains the file writer and would hang on the blocked
  // task. The existence check below avoids FileExists() for the same reason.
  for (int i = 0; i < 3 * 64; ++i) engine->Frame(kFrame); // frames go on past the write's time
  EXPECT_FALSE(std::filesystem::exists(path()));
  EXPECT_TRUE(store.HasUnsavedData()) << "in flight is not yet in the file";
  // Flush() blocks the test's own thread, so another thread has to release the writer. The short
  // sleep gives Flush() time to be waiting already.
  std::thread disk([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.set_value();
  });
  store.Flush(); // the app pausing or quitting: waits for what is in flight
  disk.join();
  EXPECT_TRUE(std::filesystem::exists(path()));
  EXPECT_FALSE(store.HasUnsavedData());
  EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"played_games", 6}}));
}

TEST_F(ProtoDataStorageFileTest, FlushWritesAWaitingHandOverAtOnceAndOnlyThen) {
  ProtoDataStorageFile store(&launcher);
  store.Flush();
  EXPECT_FALSE(FileExists()) << "nothing handed over, nothing to write";

  store.SaveDatas({{"played_games", 5}});
  Seconds(0.5f);
  store.Flush();
  EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"played_games", 5}}));

  std::filesystem::remove(path());
  // Runs past the moment the original write was due. Neither that nor a second Flush() may
  // recreate the removed file.
  Seconds(2);
  store.Flush();
  EXPECT_FALSE(FileExists()) << "the delayed write was taken over by the flush";
}

TEST_F(ProtoDataStorageFileTest, AFailedWriteKeepsTheDataForTheNextOne) {
  ProtoDataStorageFile store(&launcher);
  // A folder in the file's place makes the rename of the new file fail.
  std::filesystem::create_directory(path());
  store.SaveDatas({{"played_games", 8}});
  Seconds(1);
  EXPECT_TRUE(log.Contains("[ProtoData] cannot store the statistics (")) << "said, not thrown";
  EXPECT_FALSE(log.Contains("Exception in a task"));
  EXPECT_TRUE(store.HasUnsavedData());
  // This second write fails as well and must add no message. Its map replaces the first, so 9 is
  // the value to be stored in the end.
  store.SaveDatas({{"played_games", 9}});
  Seconds(1);
  int said = 0;
  for (const auto& line : log.lines()) said += line.text.find("cannot store") != std::string::npos;
  EXPECT_EQ(said, 1) << "said once while it lasts";

  std::filesystem::remove(path());
  // No new hand-over is needed: the data from the failed write is still pending, and Flush() tries
  // it again.
  store.Flush();
  EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"played_games", 9}}));
  EXPECT_TRUE(log.Contains("[ProtoData] the statistics are stored again"));
}

TEST_F(ProtoDataStorageFileTest,
       AStatisticsFileThatCannotBeReadIsMovedAsideAndTheStoreStartsEmpty) {
  std::vector<uint8_t> valid = platform::nrbf::Documents::WriteStats({{"played_games", 4}});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Covers unknown bytes, a valid document cut in half, a well-formed document whose root is a
  // string, and a file with no bytes at all.
  const Case cases[] = {
      {"garbage", {0x42, 0x00, 0x13, 0x37}},
      {"cut short", std::vector<uint8_t>(valid.begin(), valid.begin() + valid.size() / 2)},
      {"another root", platform::nrbf::Documents::WriteString("not a map")},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the file set aside by the previous case, so that finding exactly one below belongs
    // to this case.
    for (auto& aside : FilesAside()) std::filesystem::remove(aside);
    log.Clear();
    platform::AtomicFile::Write(path(), std::span<const uint8_t>(c.bytes));

    ProtoDataStorageFile store(&launcher);
    EXPECT_TRUE(store.GetSavedDatas().empty());
    EXPECT_FALSE(FileExists());
    auto aside = FilesAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(platform::AtomicFile::Read(aside[0].string()), c.bytes) << "kept for inspection";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, platform::LogType::Warning);
    EXPECT_TRUE(log.lines()[0].text.starts_with("[ProtoData] Unreadable statistics file " + path()))
        << log.lines()[0].text;

    // The store must remain usable after setting a file aside, and its next write takes the normal
    // path again.
    store.SaveDatas({{"played_games", 1}});
    Seconds(1);
    EXPECT_EQ(kittest::ReadStatsFile(), (StatsMap{{"played_games", 1}}));
    std::filesystem::remove(path());
  }
}

TEST_F(ProtoDataStorageFileTest, AStoreThatGoesAwayStopsItsWaitingWrite) {
  {
    ProtoDataStorageFile store(&launcher);
    store.SaveDatas({{"played_games", 1}});
  }
  Seconds(2); // the task would touch the destroyed store
  EXPECT_FALSE(FileExists());
  // Destroying the store stops exactly one task on the launcher, the waiting write.
  EXPECT_EQ(launcher.stopped, 1);
}

} // namespace

// The real program, offline, killed with SIGKILL at a random instant past the first minute; then
// the event file is read by read_event_file.py, a reader of the MS-NRBF layout alone that shares
// no code with the kit (as an earlier version of the kit, or another program, would read it).
// Every event the kit held at the kill (the file with its journal applied) that was accepted more
// than a minute before the kill must be in the file alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/DataFolder.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;
using Key = std::tuple<std::string, std::string, int64_t>; // type, value, timestamp

Key KeyOf(const json& e) {
  return {e.at("event_type").get<std::string>(), e.at("value").get<std::string>(),
          e.at("local_ts_millis").get<int64_t>()};
}

int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(EventFileAfterAKillTest, TheFileAloneHoldsEveryEventAcceptedAMinuteBeforeAKill) {
  testsupport::TempDir data, scratch;
  std::random_device seed;
  std::mt19937 random(seed());
  const int killAfterMs = 62000 + static_cast<int>(random() % 10000);
  const std::string game = std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge";
  const std::string dataDir = data.str();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execl(game.c_str(), game.c_str(), "--headless", "--autoplay", "--offline", "--seed", "11",
            "--seconds", "10000000", "--data-dir", dataDir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
  const int64_t killedAt = NowMillis();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended before the kill, status " << status;
  SCOPED_TRACE("killed after " + std::to_string(killAfterMs) + " ms");

  const testsupport::ProgramRun reader = testsupport::RunProgram(
      "python3 " + std::string(FRUITMERGE_SOURCE_DIR) + "/tests/reliability/read_event_file.py " +
          dataDir + "/event-storage-path-3.dat",
      scratch.str());
  ASSERT_EQ(reader.status, 0) << reader.err;
  std::set<Key> inFile;
  for (const json& e : json::parse(reader.out)) inFile.insert(KeyOf(e));

  platform::DataFolder::SetPath(dataDir);
  const auto held = tulvex::GameEventStorage().Load().events;
  platform::DataFolder::SetPath({});
  const json all = json::parse(tulvex::Event::ToJson(held));
  const int64_t lag = static_cast<int64_t>(tulvex::GameEventSender::SecondsTheFileLags * 1000);
  int old = 0, missing = 0;
  for (const json& e : all.at("events")) {
    if (e.at("local_ts_millis").get<int64_t>() >= killedAt - lag) continue;
    ++old;
    missing += !inFile.count(KeyOf(e));
  }
  EXPECT_GT(old, 0) << "the run accepted nothing a minute before the kill: nothing was checked";
  EXPECT_EQ(missing, 0) << missing << " of " << old << " events accepted more than " << lag / 1000
                        << " s before the kill are in the journal alone";
  // And the file alone is no stale copy: it holds most of what the kit held.
  EXPECT_GE(inFile.size() + 200, held.size());
}

} // namespace

#include "CollectorProcess.h"
#include "CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace collector {
namespace {

using testing::KitHeaders;
using testing::Program;
using testing::ReadRows;
using testing::TempFolder;

// Both startup lines are consumed, so the next ReadLine returns the first batch report. The result
// is -1, with a failure recorded, when either line is missing or differs.
int ListeningPort(Program& program) {
  const auto line = program.ReadLine(std::chrono::seconds(10));
  if (!line) {
    ADD_FAILURE() << "no first line";
    return -1;
  }
  std::smatch match;
  if (!std::regex_match(*line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"))) {
    ADD_FAILURE() << "first line: " << *line;
    return -1;
  }
  const auto dashboard = program.ReadLine(std::chrono::seconds(10));
  if (!dashboard ||
      dashboard->rfind("dashboard on http://127.0.0.1:" + match[1].str() + "/", 0) != 0) {
    ADD_FAILURE() << "second line: " << dashboard.value_or("none");
    return -1;
  }
  return std::stoi(match[1]);
}

TEST(CollectorProgramTest, ReportsItsPortAndEachBatchThenStopsOnSigterm) {
  TempFolder folder;
  const std::string db = folder.File("events.db");
  Program program({"--port", "0", "--db", db, "--max-seconds", "60"});
  const int port = ListeningPort(program);
  ASSERT_GT(port, 0);

  httplib::Client client("127.0.0.1", port);
  auto result =
      client.Post("/ev", KitHeaders(), R"({"events":[{"event_type":"app_ids","value":""}]})",
                  "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(program.ReadLine(std::chrono::seconds(10)), "batch of 1 event: app_ids");

  program.Signal(SIGTERM);
  // An exit code of 0 shows that the signal led to a normal return from main and did not kill the
  // process.
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_EQ(ReadRows(db).size(), 1u);
}

TEST(CollectorProgramTest, StopsByItselfAfterMaxSeconds) {
  TempFolder folder;
  Program program({"--db", folder.File("events.db"), "--max-seconds", "0.3"});
  ASSERT_GT(ListeningPort(program), 0);
  EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), 0);
}

TEST(CollectorProgramTest, RefusesABadCommandLine) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--fail-share", "2"},
                                               {"--fail-mode", "sometimes"},
                                               {"--port"},
                                               {"--unknown"}}) {
    // Parsing fails before the collector is built, so no store path is needed here. The 2 sets
    // these cases apart from a failed start, which gives 1.
    Program program(args);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), 2) << args[0];
  }
}

} // namespace
} // namespace collector

/*
 * Runs the built collector as a child process and checks what is visible from outside: its output
 * lines, its exit codes and the rows it leaves in the file. Program starts the child with its
 * standard output on a pipe, and ListeningPort takes the two startup lines from it to learn the
 * port. After that a test can send requests, read further lines and wait for the end. The waits on
 * the child have time limits, so a hanging child fails the test and does not block it.
 */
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
using testing::ReadRows;
using testing::TempFolder;

// The collector executable as a child process whose standard output the test reads line by line.
class Program {
public:
  explicit Program(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in order: the write end becomes its standard output,
    // then both original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> all = {COLLECTOR_EXECUTABLE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
      // The pointers lead into the strings of all, so all must not change until posix_spawn has
      // returned. The array ends with a null pointer.
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, read reports the end of output once the
    // child has exited.
    close(fds[1]);
    out_ = fds[0];
    if (error != 0) {
      close(out_);
      throw std::runtime_error("cannot start " + all[0]);
    }
  }

  ~Program() {
    // A set exitStatus_ means the child has been reaped. Its process id may then belong to another
    // process, so it must not be signalled.
    if (pid_ > 0 && !exitStatus_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // The next line of output, or nothing when none comes within the time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // The buffer is searched before waiting, as one read can bring both startup lines at once.
      // The second then stays in buffer_ for the next call.
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return std::nullopt;
      }
      pollfd fd{out_, POLLIN, 0};
      // Covers both a timeout and an interrupted poll. The loop works out the remaining time again
      // and ends at the deadline.
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
        continue;
      }
      char chunk[512];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      // At the end of output, a last piece without a line feed is not returned.
      if (n <= 0) {
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void Signal(int signal) { kill(pid_, signal); }

  // The exit code, or nothing when the process has not ended within the time.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Death by a signal becomes 128 plus its number, as shells report it: SIGTERM, 15, would
        // give 143 and not pass for a normal exit with 0.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitStatus_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::optional<int> exitStatus_;
};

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

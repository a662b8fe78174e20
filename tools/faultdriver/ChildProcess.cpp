/*
 * Starts a program with posix_spawn and follows it until it has been reaped. Poll, WaitFor and
 * KillAndWait all store the wait status in status_, and once that is set no further system call is
 * made for the child. This matters because the system may give the pid of a reaped child to
 * another process.
 */
#include "tools/faultdriver/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace faultdriver {

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& logPath) {
  if (command.empty()) throw std::invalid_argument("no program to run");
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) throw std::runtime_error("cannot open " + logPath + ": " + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicates on 1 and 2 stay open in the program, while the log descriptor itself closes at
  // exec through O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // posix_spawn returns the error number instead of setting errno, and it does not search PATH, so
  // command[0] must be a path.
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(log);
  if (error != 0)
    throw std::runtime_error("cannot start " + command[0] + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
  if (!status_) KillAndWait(SIGKILL);
}

std::optional<int> ChildProcess::Poll() {
  if (status_) return status_;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  // waitpid gives 0 while the child still runs, which leaves status_ empty.
  if (done == pid_) status_ = status;
  return status_;
}

std::optional<int> ChildProcess::WaitFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The child is polled before the clock is checked, so a wait of 0 seconds still notices one that
  // has ended.
  while (!Poll()) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

int ChildProcess::KillAndWait(int signal) {
  if (status_) return *status_;
  ::kill(pid_, signal);
  int status = 0;
  // A signal to this process can interrupt the wait; it is then taken up again, so the child does
  // not stay a zombie.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
  return status;
}

std::string ChildProcess::Describe(int waitStatus) {
  // The status is packed, not an exit code: on Linux 256 means exit code 1, and 9 means killed by
  // signal 9.
  if (WIFEXITED(waitStatus)) return "exit code " + std::to_string(WEXITSTATUS(waitStatus));
  if (WIFSIGNALED(waitStatus)) return "killed by signal " + std::to_string(WTERMSIG(waitStatus));
  return "wait status " + std::to_string(waitStatus);
}

} // namespace faultdriver

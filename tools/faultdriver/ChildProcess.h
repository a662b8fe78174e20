#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace faultdriver {

// A program run as a child process, its standard output and error appended to a log file. The
// child is killed and reaped when the object goes, so none outlives the harness.
class ChildProcess {
public:
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::vector<std::string>& command, const std::string& logPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once the child has ended (it is reaped then), or none while it runs.
  std::optional<int> Poll();
  // Waits up to `seconds` for the end; the wait status, or none when it still runs.
  std::optional<int> WaitFor(double seconds);
  // Sends the signal (to this child only) and waits for its end; the wait status.
  int KillAndWait(int signal);

  // "exit code N" or "killed by signal N".
  static std::string Describe(int waitStatus);

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

} // namespace faultdriver

#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "tools/faultdriver/DriverOptions.h"

namespace platform {
class NetModule;
}

namespace faultdriver {

// One run of the event kit on a data folder: a headless engine with the network module and a
// GameEventSender, fed numbered events at a steady pace while the network flips between online
// and offline. A run that is killed leaves the folder for the next run to go on with; the run
// that sends the last number also waits until the kit has delivered everything it holds.
class FaultDriver {
public:
  static constexpr const char* kEventType = "fault_probe";
  static constexpr const char* kDrainEventType = "fault_drain";

  explicit FaultDriver(DriverOptions options);

  // 0 once everything is sent and delivered; 3 when --max-seconds ran out first. Errors of the
  // kit or the files are thrown.
  int Run();

  static std::string JournalPath(const std::string& dataDir);
  static std::string CounterPath(const std::string& dataDir);

private:
  using Clock = std::chrono::steady_clock;

  double RealSeconds() const;
  // Online or offline by the schedule; always online once everything is sent.
  void UpdateReachability(bool draining);
  // Events in the kit's event file.
  static size_t Backlog();

  DriverOptions options_;
  Clock::time_point started_;
  std::mt19937 random_;
  bool online_ = true;
  double nextFlip_ = 0;
};

} // namespace faultdriver

#pragma once

#include "platform/engine/Task.h"

namespace tulvex {

// Waits a number of seconds of unscaled real time, so it also runs out while the game's time
// scale is 0 (a paused game). Use as `co_await RealtimeWait(seconds);` in a resumable task.
class RealtimeWait {
public:
  explicit RealtimeWait(float timeToWaitFor);

  // True while the real time since start-up is below the wake-up time.
  bool keepWaiting() const;

  bool await_ready() const { return !keepWaiting(); }
  void await_suspend(platform::Task::Handle handle) const;
  void await_resume() const noexcept {}

private:
  float _wakeUpTime;
};

} // namespace tulvex

#pragma once

#include "platform/engine/Task.h"

namespace tulvex {

// Runs the kit's resumable tasks for objects that are not on the scene themselves.
class CoroutineLauncher {
public:
  virtual ~CoroutineLauncher() = default;
  virtual platform::TaskHandle StartCoroutineTask(platform::Task coroutineToStart) = 0;
  // Stopping a task that has already ended does nothing.
  virtual void StopCoroutineTask(platform::TaskHandle coroutineToStop) = 0;
};

} // namespace tulvex

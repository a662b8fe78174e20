#include "Tulvex/Core/RealtimeWait.h"

#include "platform/engine/Time.h"

namespace tulvex {

RealtimeWait::RealtimeWait(float timeToWaitFor)
    : _wakeUpTime(static_cast<float>(platform::Time::realtimeSinceStartup()) + timeToWaitFor) {}

bool RealtimeWait::keepWaiting() const {
  return static_cast<float>(platform::Time::realtimeSinceStartup()) < _wakeUpTime;
}

void RealtimeWait::await_suspend(platform::Task::Handle handle) const {
  // The engine checks the condition once a frame; the copy keeps it valid after this object.
  platform::SuspendCurrent(handle, platform::WaitKind::Condition, 0,
                           [wait = *this] { return !wait.keepWaiting(); });
}

} // namespace tulvex

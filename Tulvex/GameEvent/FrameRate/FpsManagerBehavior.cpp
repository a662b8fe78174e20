#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"

#include <algorithm>
#include <limits>

#include "platform/engine/Time.h"

namespace tulvex {
namespace {

constexpr float kRateRounding = 1e-6f;

// Drops the fraction; out of range (an infinite rate while the time scale is 0) saturates.
int32_t TruncateToInt32(float value) {
  if (!(value < 2147483648.0f)) return std::numeric_limits<int32_t>::max(); // NaN too
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

} // namespace

template <class Change> void FpsManagerBehavior::ChangeHandlers(Change change) {
  std::shared_ptr<const Handlers> current = FpsEvent.load();
  for (;;) {
    auto next = std::make_shared<Handlers>(*current);
    if (!change(*next)) return;
    std::shared_ptr<const Handlers> replacement = std::move(next);
    if (FpsEvent.compare_exchange_weak(current, replacement)) return;
  }
}

void FpsManagerBehavior::AddFpsEventHandler(const FpsEventHandler& handler) {
  ChangeHandlers([&](Handlers& handlers) {
    handlers.push_back(handler);
    return true;
  });
}

void FpsManagerBehavior::RemoveFpsEventHandler(const FpsEventHandler& handler) {
  ChangeHandlers([&](Handlers& handlers) {
    auto last = std::find(handlers.rbegin(), handlers.rend(), handler);
    if (last == handlers.rend()) return false;
    handlers.erase(std::next(last).base());
    return true;
  });
}

void FpsManagerBehavior::Update() {
  const float rate = 1.0f / platform::Time::deltaTime();
  if (_count < NbFrameToComputeFps) {
    _lastPeriodFramerate[(_oldest + _count) % NbFrameToComputeFps] = rate;
    ++_count;
  } else {
    _lastPeriodFramerate[_oldest] = rate; // the newest takes the place of the oldest
    _oldest = (_oldest + 1) % NbFrameToComputeFps;
  }

  // Summed afresh from oldest to newest each frame, so the float result never drifts.
  float cumulatedFps = 0;
  for (int32_t i = 0; i < _count; ++i)
    cumulatedFps += _lastPeriodFramerate[(_oldest + i) % NbFrameToComputeFps];
  // A frame time is a rounded float (1/60 s is stored a little long), so its rate can come out
  // a hair under the whole number: 1 / (1/60) gives 59.999996. The sum is truncated after
  // allowing for that rounding, a millionth of it, so that a steady 60 fps reads 60 and a steady
  // 30 fps is not reported as critical, while 599.8 still truncates to 599.
  _currentFps = TruncateToInt32(cumulatedFps + cumulatedFps * kRateRounding) / _count;

  const std::shared_ptr<const Handlers> handlers = FpsEvent.load();
  for (const FpsEventHandler& handler : *handlers) handler(_currentFps);
}

} // namespace tulvex

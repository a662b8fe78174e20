#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Tulvex/GameEvent/Statistics/FpsManager.h"
#include "platform/engine/Component.h"

namespace tulvex {

// The frame-rate monitor: each frame it averages the rates of the last 20 frames into a whole
// number and hands it to every subscriber, in the order they subscribed.
class FpsManagerBehavior : public platform::Component, public FpsManager {
public:
  static constexpr int32_t NbFrameToComputeFps = 20;

  // Safe from any thread: the subscriber list is replaced as a whole by compare-and-swap, and a
  // frame publishes to the list as it was when publishing began.
  void AddFpsEventHandler(const FpsEventHandler& handler) override;
  void RemoveFpsEventHandler(const FpsEventHandler& handler) override;
  int32_t GetFps() const override { return _currentFps; }

  void Update() override;

private:
  using Handlers = std::vector<FpsEventHandler>;
  template <class Change> void ChangeHandlers(Change change);

  std::atomic<std::shared_ptr<const Handlers>> FpsEvent{std::make_shared<const Handlers>()};
  // The most recent rates as a ring: `_oldest` is the first of `_count` entries.
  std::array<float, NbFrameToComputeFps> _lastPeriodFramerate{};
  int32_t _oldest = 0;
  int32_t _count = 0;
  int32_t _currentFps = 0;
};

} // namespace tulvex

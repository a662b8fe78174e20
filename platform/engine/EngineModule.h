#pragma once

namespace platform {

class Component;

// A facility plugged into the frame loop (physics, pointer input, drawing, audio, network).
class EngineModule {
public:
  virtual ~EngineModule() = default;
  // First in the frame, before the clock: pump the OS's window and app events.
  virtual void PumpEvents() {}
  // Whether the app is in the background (its window minimised or hidden): the frame then ends
  // after the events, with no time advanced, nothing updated and nothing drawn.
  virtual bool InBackground() const { return false; }
  // Start of the frame, after the clock: pump OS events, poll transfers.
  virtual void BeginFrame() {}
  // One fixed physics step of `dt` scaled seconds, with its callbacks.
  virtual void FixedStep(float /*dt*/) {}
  // After the fixed steps: how far scaled time stands between the last step and the next (0..1).
  virtual void AfterFixedSteps(float /*alpha*/) {}
  virtual void DeliverPointerEvents() {}
  virtual void Draw() {}
  // A component is about to leave the world for good.
  virtual void OnComponentRemoved(Component& /*component*/) {}
  virtual void OnShutdown() {}
};

} // namespace platform

#pragma once

#include <vector>

#include "platform/engine/EngineModule.h"
#include "platform/ui/EventSystem.h"

namespace platform {

class Renderer2D;
class RenderModule;

// The UI's place in the frame: lays out the canvases and hands the frame's pointer, text and key
// input to the event system and the focused text input. When the engine has a RenderModule it
// draws every active canvas over the world; headless, events and layout work alike.
class UIModule : public EngineModule {
public:
  EventSystem& eventSystem() { return events_; }

  void DeliverPointerEvents() override;
  void OnShutdown() override;

  // Lays out (when something changed) and draws every active root canvas, in order, each tree
  // parents first.
  static void LayoutAll();
  static void DrawAll(Renderer2D& renderer);

  // The keys pressed this frame (SDL key codes) that no focused text input took: for the game's
  // own keys. Empty without a running UI module.
  static const std::vector<int>& KeysPressed();

private:
  void AttachToRenderer();

  EventSystem events_;
  std::vector<int> keysPressed_;
  RenderModule* render_ = nullptr;
  int overlay_ = 0;
};

} // namespace platform

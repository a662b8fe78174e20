#pragma once

#include "platform/engine/Component.h"

namespace game {

class GameUI;
class GFruitCreator;

// The game without a mouse: Left/Right and A/D move the waiting fruit a step (held keys repeat),
// Space and Down drop it, Escape and P pause and resume. A gamepad's stick, pad and buttons
// arrive as the same keys.
class GameKeys : public platform::Component {
public:
  platform::Ref<GameUI> gameUi;
  platform::Ref<GFruitCreator> dropper;
  float aimStep = 0.25f; // world units per key press

  void Update() override;
};

} // namespace game

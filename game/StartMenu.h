#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/Text.h"

namespace game {

// The start screen, shown and hidden by GameUI; it shows the best score so far.
class StartMenu : public platform::Component {
public:
  platform::Ref<platform::Text> _bestScore; // may be unset: nothing is shown then

  void bestScore(int value);
};

} // namespace game

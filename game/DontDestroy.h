#pragma once

#include "platform/engine/Component.h"

namespace game {

// Keeps its object alive across scene loads.
class DontDestroy : public platform::Component {
public:
  void Awake() override;
};

} // namespace game

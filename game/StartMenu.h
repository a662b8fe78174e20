#pragma once

#include "platform/engine/Component.h"

namespace game {

// The start screen; it has no behaviour of its own and is shown and hidden by GameUI.
class StartMenu : public platform::Component {};

} // namespace game

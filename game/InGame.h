#pragma once

#include "game/CheckBoxColor.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Text.h"

namespace game {

// The in-game HUD: hammer count, hammer toggle, ladder marker and, small, the best score to beat.
class InGame : public platform::Component {
public:
  platform::Ref<platform::Text> _hammerCount;
  platform::Ref<CheckBoxColor> _hammerCheck;
  platform::Ref<platform::GameObject> _ladderSelect;
  platform::Ref<platform::Text> _bestScore;

  void hammerCount(int value);
  void hammerInable(bool value);
  void ladderSelect(bool value);
  void bestScore(int value);
};

} // namespace game

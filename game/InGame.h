#pragma once

#include "game/CheckBoxColor.h"
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace game {

// The in-game HUD: hammer count, hammer toggle, ladder marker and, small, the best score to beat.
class InGame : public platform::Component {
public:
  platform::Ref<platform::Text> _hammerCount;
  platform::Ref<CheckBoxColor> _hammerCheck;
  platform::Ref<platform::GameObject> _ladderSelect;
  platform::Ref<platform::Text> _bestScore;
  platform::Ref<platform::Text> _ladderCount;
  platform::Ref<platform::Image> _nextFruit; // the kind after the waiting one

  void hammerCount(int value);
  void hammerInable(bool value);
  void ladderSelect(bool value);
  // The marker shows the ladders left and hides at none, so a second ladder stays in view.
  void ladderCount(int value);
  void bestScore(int value);
  void Update() override;

private:
  void ShowLadderMarker();
  int _ladders = 0;
  bool _ladderSelected = false;
  int _shownKind = -1;
};

} // namespace game

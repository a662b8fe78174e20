#pragma once

#include "game/EndGame.h"
#include "game/InGame.h"
#include "game/StartMenu.h"
#include "platform/engine/Component.h"
#include "platform/ui/Text.h"

namespace game {

// Switches between the three screens, holds the score label and the buttons' handlers.
class GameUI : public platform::Component {
public:
  platform::Ref<StartMenu> startMenuUI;
  platform::Ref<InGame> inGameUI;
  platform::Ref<EndGame> endGameUI;
  platform::Ref<platform::Text> score;

  void initUI();
  void ShowStartMenu();
  void ShowInGame();
  void ShowEndGame();

  void StartGame(bool start);
  void PauseGame(bool pause);
  void Hammer();
  void Ladder();

private:
  void Show(bool start, bool hud, bool end);
};

} // namespace game

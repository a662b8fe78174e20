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
  platform::Ref<platform::GameObject> pauseMenu; // resume, restart and the sound switches

  void initUI();
  void ShowStartMenu();
  void ShowInGame();
  void ShowEndGame();

  void StartGame(bool start);
  void PauseGame(bool pause);
  void Hammer();
  void Ladder();
  // The pause button, Escape and P: pauses play (not the start or end screen) or resumes it.
  void TogglePause();
  void Resume();
  void Restart();

  void Update() override; // the pause panel follows the pause, whoever made it

private:
  void Show(bool start, bool hud, bool end);
};

} // namespace game

#include "game/GameUI.h"

#include "game/GFruitCreator.h"
#include "game/GameManager.h"

namespace game {

void GameUI::Show(bool start, bool hud, bool end) {
  startMenuUI->gameObject().SetActive(start);
  inGameUI->gameObject().SetActive(hud);
  endGameUI->gameObject().SetActive(end);
}

void GameUI::initUI() { Show(true, false, false); }
void GameUI::ShowStartMenu() { Show(true, false, false); }
void GameUI::ShowInGame() { Show(false, true, false); }
// The HUD stays on under the end screen.
void GameUI::ShowEndGame() { Show(false, true, true); }

void GameUI::StartGame(bool start) {
  // Setting this flag is what releases the round loop from its wait.
  GameManager::GameStart(start);
  if (start) ShowInGame();
}

void GameUI::PauseGame(bool) {}

void GameUI::TogglePause() {
  GameManager& manager = *GameManager::instant;
  if (manager.pausedByPlayer())
    manager.Resume();
  else if (GameManager::Playing())
    manager.Pause();
  Update();
}

void GameUI::Resume() {
  GameManager::instant->Resume();
  Update();
}

void GameUI::Restart() {
  GameManager::instant->Restart();
  Update();
}

void GameUI::Update() {
  if (!pauseMenu || !GameManager::instant) return;
  const bool paused = GameManager::instant->pausedByPlayer();
  if (pauseMenu->activeSelf() != paused) pauseMenu->SetActive(paused);
}

// With no hammers left the setter keeps it off, so the press changes nothing.
void GameUI::Hammer() { GameManager::HammerSelected(!GameManager::HammerSelected()); }

// One press uses one ladder; without one left, or outside play (in the start and end delays the
// zone would be raised over a bowl about to be cleared), the button does nothing.
void GameUI::Ladder() {
  if (GameManager::LadderCount() > 0 && GameManager::Playing()) {
    GameManager::LadderCount(GameManager::LadderCount() - 1);
    GameManager::LadderSelected(true);
    GFruitCreator::LadderFruit();
  }
}

} // namespace game

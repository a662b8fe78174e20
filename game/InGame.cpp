/*
 * Writes values into the HUD's labels and markers, keeping no copy.
 */
#include "game/InGame.h"

#include <string>

namespace game {
void InGame::hammerCount(int value) { _hammerCount->setText(std::to_string(value)); }
void InGame::hammerInable(bool value) { _hammerCheck->IsInable(value); }
// Inverted: the marker is hidden once a ladder is in use.
void InGame::ladderSelect(bool value) { _ladderSelect->SetActive(!value); }
void InGame::bestScore(int value) { _bestScore->setText("Best " + std::to_string(value)); }
} // namespace game

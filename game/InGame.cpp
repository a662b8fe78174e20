/*
 * Writes the HUD's labels as values are pushed in, and polls the dropper each frame for the next
 * fruit's picture.
 */
#include "game/InGame.h"

#include <string>

#include "game/GFruitCreator.h"
#include "game/SpriteIndex.h"

namespace game {
void InGame::hammerCount(int value) { _hammerCount->setText(std::to_string(value)); }
void InGame::hammerInable(bool value) { _hammerCheck->IsInable(value); }
void InGame::ladderSelect(bool value) {
  _ladderSelected = value;
  ShowLadderMarker();
}
void InGame::ladderCount(int value) {
  _ladders = value;
  // The label is optional; the marker is updated with or without it.
  if (_ladderCount) _ladderCount->setText(std::to_string(value));
  ShowLadderMarker();
}
void InGame::Update() {
  if (!_nextFruit || !GFruitCreator::instant()) return;
  const int kind = GFruitCreator::instant()->nextKind();
  // Starting at -1, _shownKind differs even from kind 0, so the first poll clears and disables the
  // picture; later polls act only on a change.
  if (kind == _shownKind) return;
  _shownKind = kind;
  _nextFruit->sprite = kind > 0 ? SpriteIndex::GetSpriteOfNumber(kind) : nullptr;
  _nextFruit->setEnabled(kind > 0);
}

// Shown while the ladder is not selected (so with none used yet) or while ladders are left.
void InGame::ShowLadderMarker() { _ladderSelect->SetActive(!_ladderSelected || _ladders > 0); }
void InGame::bestScore(int value) { _bestScore->setText("Best " + std::to_string(value)); }
} // namespace game

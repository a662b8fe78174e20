/*
 * Writes the best score as text, blank for zero or less.
 */
#include "game/StartMenu.h"

#include <string>

namespace game {

void StartMenu::bestScore(int value) {
  if (!_bestScore) return;
  _bestScore->setText(value > 0 ? "Best " + std::to_string(value) : "");
}

} // namespace game

/*
 * Updates the record displays; the hide flag is inverted, so passing false shows both objects.
 */
#include "game/EndGame.h"

#include <string>

namespace game {
void EndGame::HideCongrats(bool boul) {
  congrats->SetActive(!boul);
  newRecord->SetActive(!boul);
}
void EndGame::ShowBestScore(int best) { bestScore->setText("Best " + std::to_string(best)); }
} // namespace game

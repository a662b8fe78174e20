#include "game/EndGame.h"

namespace game {
void EndGame::HideCongrats(bool boul) {
  congrats->SetActive(!boul);
  newRecord->SetActive(!boul);
}
} // namespace game

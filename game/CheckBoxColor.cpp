/*
 * Stores the flag with the tint, so isInable() reports the last call.
 */
#include "game/CheckBoxColor.h"

namespace game {
void CheckBoxColor::IsInable(bool inable) {
  _isInable = inable;
  image->color = inable ? inableSpt : disableSpt;
}
} // namespace game

/*
 * Keeps no record of the state; only the image's sprite shows it.
 */
#include "game/CheckBox.h"

namespace game {
void CheckBox::IsInable(bool inable) { image->sprite = inable ? inableSpt : disableSpt; }
} // namespace game

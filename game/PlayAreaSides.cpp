/*
 * Each late update stretches two sprites over the strips left and right of the bowl, and disables
 * them once the play area's share of the width reaches 1.
 */
#include "game/PlayAreaSides.h"

#include "game/GBowl.h"
#include "platform/engine/GameObject.h"

namespace game {

using namespace platform;

void PlayAreaSides::LateUpdate() {
  const bool show = bowl->PlayAreaWidthShare() < 1;
  for (SpriteRenderer* side : {left.get(), right.get()}) {
    if (!side || !side->sprite) continue;
    if (side->enabled() != show) side->setEnabled(show);
    if (!show) continue;
    // Far wider than any screen's sides: the camera cuts it.
    const float width = 1000, height = bowl->height();
    const Vector3 size = side->sprite->bounds().size;
    const float x =
        side == left.get() ? bowl->_Left_down.x - width / 2 : bowl->_right_down.x + width / 2;
    // Dividing by the sprite's own size turns a wanted size into a scale: a sprite 4 wide gets
    // 1000 / 4 = 250.
    side->transform().setLocalScale({width / size.x, height / size.y, 1});
    side->transform().setPosition({x, bowl->_Left_down.y + height / 2, 0});
  }
}

} // namespace game

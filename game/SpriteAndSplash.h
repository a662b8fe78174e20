#pragma once

#include <memory>

#include "platform/render/Sprite.h"

namespace game {

// One row of the fruit catalogue: the kind's fruit picture and, if there is one, its splash.
struct SpriteAndSplash {
  std::shared_ptr<platform::Sprite> fruit;
  std::shared_ptr<platform::Sprite> splash;
};

} // namespace game

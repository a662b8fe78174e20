#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Image.h"

namespace game {

// A two-state look for a button that switches the image's sprite.
class CheckBox : public platform::Component {
public:
  std::shared_ptr<platform::Sprite> inableSpt;
  std::shared_ptr<platform::Sprite> disableSpt;
  platform::Ref<platform::Image> image;

  void IsInable(bool inable);
};

} // namespace game

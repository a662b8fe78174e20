#pragma once

#include "platform/engine/Component.h"
#include "platform/render/Color.h"
#include "platform/ui/Image.h"

namespace game {

// A two-state look for a button that switches the image's tint; remembers the last state.
class CheckBoxColor : public platform::Component {
public:
  platform::Color inableSpt;
  platform::Color disableSpt;
  platform::Ref<platform::Image> image;

  void IsInable(bool inable);
  bool isInable() const { return _isInable; }

private:
  bool _isInable = false;
};

} // namespace game

#pragma once

#include "platform/engine/Component.h"

namespace scenes {

// Keeps a sprite covering the camera's whole view (the background), whatever the screen size.
class ViewFitter : public platform::Component {
public:
  void LateUpdate() override;
};

} // namespace scenes

#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Vector.h"
#include "platform/render/Camera.h"

namespace scenes {

// Keeps a sprite covering the camera's whole view (the background), whatever the screen size.
class ViewFitter : public platform::Component {
public:
  void LateUpdate() override;

private:
  // Finding the main camera walks the scene: keep it, and refit only when the view changed.
  platform::Ref<platform::Camera> camera_;
  platform::Vector3 low_, high_;
  bool fitted_ = false;
};

} // namespace scenes

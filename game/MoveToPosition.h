#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace game {

// Slides its object to a point over a duration of scaled time, then removes itself.
class MoveToPosition : public platform::Component {
public:
  platform::Vector2 starPosition;
  platform::Vector2 endPosition;
  float duration = 0;

  void Update() override;

private:
  float _timer = 0;
};

} // namespace game

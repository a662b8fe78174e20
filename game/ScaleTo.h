#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"

namespace game {

// Takes its object from one scale to another over a duration of scaled time, then removes itself.
class ScaleTo : public platform::Component {
public:
  platform::Vector3 starScale;
  platform::Vector3 endScale;
  float duration = 0;
  // 0 grows linearly. Above 0 the scale eases out past endScale and settles back on it by the
  // end (a pop); larger values pop further: 3 passes the end by a quarter of the change.
  float overshoot = 0;

  void Start() override;
  void Update() override;

private:
  float Curve(float t) const;
  float _timer = 0;
};

} // namespace game

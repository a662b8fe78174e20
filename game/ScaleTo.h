#pragma once

#include <functional>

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
  // With an overshoot: the object's scale grows linearly and only the picture (the object's
  // SpriteRenderer) pops past it, so that colliders never press into their neighbours.
  bool popPictureOnly = false;
  // When set, how fast the tween's time runs now, as a share of scaled time (0 waits, 1 as set).
  std::function<float()> pace;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

private:
  float Curve(float t) const;
  void SetPictureScale(float scale);
  float _timer = 0;
};

} // namespace game

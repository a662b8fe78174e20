#include "game/ScaleTo.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace game {

using namespace platform;

void ScaleTo::Start() { transform().setLocalScale(starScale); }

void ScaleTo::Update() {
  if (_timer / duration > 1) {
    transform().setLocalScale(endScale);
    Destroy(*this);
    return;
  }
  _timer += Time::deltaTime();
  transform().setLocalScale(starScale + (endScale - starScale) * Curve(_timer / duration));
}

float ScaleTo::Curve(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  if (overshoot <= 0) return t;
  // Ease-out-back: 0 at the start, 1 at the end, above 1 in between.
  const float u = t - 1;
  return 1 + (overshoot + 1) * u * u * u + overshoot * u * u;
}

} // namespace game

/*
 * Steps a scale from start to end along a curve, one step per update, then removes the component.
 * With popPictureOnly the overshoot goes to the picture's drawScale instead of the transform.
 */
#include "game/ScaleTo.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/render/SpriteRenderer.h"

namespace game {

using namespace platform;

void ScaleTo::Start() { transform().setLocalScale(starScale); }

void ScaleTo::Update() {
  if (_timer / duration > 1) {
    transform().setLocalScale(endScale);
    SetPictureScale(1);
    Destroy(*this);
    return;
  }
  _timer += Time::deltaTime() * (pace ? std::clamp(pace(), 0.0f, 1.0f) : 1.0f);
  const float t = _timer / duration;
  if (!popPictureOnly || overshoot <= 0) {
    transform().setLocalScale(starScale + (endScale - starScale) * Curve(t));
    return;
  }
  // From 0 to 1 with overshoot 3, at t = 0.5 grown is 0.5 and popped is 1.25, so the picture is
  // drawn at 2.5 times the object's scale.
  const Vector3 grown = starScale + (endScale - starScale) * std::clamp(t, 0.0f, 1.0f);
  const Vector3 popped = starScale + (endScale - starScale) * Curve(t);
  transform().setLocalScale(grown);
  SetPictureScale(grown.x != 0 ? popped.x / grown.x : 1);
}

// A removal halfway must not leave the picture popped.
void ScaleTo::OnDestroy() { SetPictureScale(1); }

void ScaleTo::SetPictureScale(float scale) {
  if (!popPictureOnly) return;
  if (auto* picture = gameObject().GetComponent<SpriteRenderer>()) picture->drawScale = scale;
}

float ScaleTo::Curve(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  if (overshoot <= 0) return t;
  // Ease-out-back: 0 at the start, 1 at the end, above 1 in between.
  const float u = t - 1;
  return 1 + (overshoot + 1) * u * u * u + overshoot * u * u;
}

} // namespace game

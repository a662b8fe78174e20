/*
 * Records pointer events as they arrive and drops the momentary ones at the end of the frame.
 */
#include "game/HandeTouch.h"

#include "platform/engine/GameObject.h"

namespace game {

using namespace platform;

Vector2 HandeTouch::wordPoint() const {
  return Camera::main()->ScreenToWorldPoint({_pointer.x, _pointer.y, 0}).xy();
}

Ray HandeTouch::ray() const {
  return Camera::main()->ScreenPointToRay({_pointer.x, _pointer.y, 0});
}

void HandeTouch::OnPointerDown(PointerEventData& eventData) {
  _down = true;
  _pointer = eventData.position;
}

void HandeTouch::OnDrag(PointerEventData& eventData) {
  _drag = true;
  _pointer = eventData.position;
}

void HandeTouch::OnPointerUp(PointerEventData& eventData) {
  // Saved before _drag is cleared, since it decides whether this release counts as a click.
  bool dragged = _drag;
  _down = false;
  _pointer = eventData.position;
  if (!dragged) _click = true;
  _up = true;
  _drag = false;
}

void HandeTouch::Start() { _rectTransform = RefTo(gameObject().GetComponent<RectTransform>()); }

// Runs after the Update calls, so pollers get one look at a release; left set, it would throw
// again next frame.
void HandeTouch::LateUpdate() {
  _up = false;
  _click = false;
}

} // namespace game

/*
 * Tracks the pressed state from pointer events, picks the tint from it, and invokes onClick only
 * while interactable, active and enabled.
 */
#include "platform/ui/Button.h"

namespace platform {

Color Button::currentTint() const {
  if (!interactable) return disabledColor;
  return pressed_ ? pressedColor : normalColor;
}

void Button::OnPointerDown(PointerEventData&) { pressed_ = interactable; }

void Button::OnPointerUp(PointerEventData&) { pressed_ = false; }

void Button::OnPointerClick(PointerEventData&) {
  if (interactable && isActiveAndEnabled()) onClick.Invoke();
}

} // namespace platform

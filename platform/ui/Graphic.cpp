/*
 * Gives a graphic's object a RectTransform if it has none, and tests pointer hits against that
 * rectangle on screen.
 */
#include "platform/ui/Graphic.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/RectTransform.h"

namespace platform {

void Graphic::Awake() { RectTransform::Get(gameObject()); }

RectTransform& Graphic::rectTransform() const { return RectTransform::Get(gameObject()); }

bool Graphic::Raycast(Vector2 screenPoint) const {
  return rectTransform().ContainsScreenPoint(screenPoint);
}

} // namespace platform

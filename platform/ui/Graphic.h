#pragma once

#include "platform/engine/Component.h"
#include "platform/render/Color.h"
#include "platform/render/Rect.h"

namespace platform {

class Renderer2D;
class RectTransform;

// A visible UI element. With `raycastTarget` set it is found by pointer hits, even when
// transparent, and hides the elements under it from the pointer.
class Graphic : public Component {
public:
  Color color = Color::white();
  bool raycastTarget = true;

  void Awake() override;
  RectTransform& rectTransform() const;

  // Whether a pointer at `screenPoint` hits this element.
  virtual bool Raycast(Vector2 screenPoint) const;
  // Draws into `screenRect` (pixels); `tint` multiplies `color` (a pressed button darkens it).
  virtual void Draw(Renderer2D& renderer, const Rect& screenRect, Color tint) = 0;
};

} // namespace platform

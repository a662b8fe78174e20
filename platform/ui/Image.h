#pragma once

#include <memory>

#include "platform/render/Sprite.h"
#include "platform/ui/Graphic.h"

namespace platform {

// A sprite stretched over the element's rectangle, tinted by `color`; without a sprite, the
// rectangle filled with `color`. `Filled` with the horizontal method draws only the part
// `fillAmount` of the picture and of the rectangle, from the origin side.
class Image : public Graphic {
public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal };
  enum class OriginHorizontal { Left, Right };

  std::shared_ptr<Sprite> sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  OriginHorizontal fillOrigin = OriginHorizontal::Left;
  float fillAmount = 1; // 0..1, values outside are clamped

  // Sizes the rectangle to the sprite's pixels.
  void SetNativeSize();

  // The share of the rectangle that is drawn: all of it unless filled.
  Rect VisibleRect(const Rect& full) const;
  void Draw(Renderer2D& renderer, const Rect& screenRect, Color tint) override;
};

} // namespace platform

/*
 * Draws a sprite, or a flat rectangle when there is no picture, after cutting the target down to
 * the filled part.
 */
#include "platform/ui/Image.h"

#include "platform/render/Renderer2D.h"
#include "platform/ui/RectTransform.h"

namespace platform {

void Image::SetNativeSize() {
  if (!sprite) return;
  rectTransform().sizeDelta = sprite->rect.size();
}

Rect Image::VisibleRect(const Rect& full) const {
  if (type != Type::Filled) return full;
  float amount = Clamp01(fillAmount);
  Rect part = full;
  part.width = full.width * amount;
  // Filling from the right keeps the right edge fixed: x 100, width 200 and amount 0.25 give width
  // 50 at x 250.
  if (fillOrigin == OriginHorizontal::Right) part.x = full.xMax() - part.width;
  return part;
}

void Image::Draw(Renderer2D& renderer, const Rect& screenRect, Color tint) {
  Color c = color * tint;
  if (c.a <= 0) return;
  Rect dst = VisibleRect(screenRect);
  if (dst.width <= 0 || dst.height <= 0) return;
  if (!sprite || !sprite->texture) {
    renderer.FillRect(dst, c);
    return;
  }
  // The same share of the picture as of the rectangle, so a filled bar is cut, not squeezed.
  Rect src = sprite->rect;
  if (screenRect.width > 0) {
    // For that example `from` is 150 / 200 = 0.75 and `share` is 0.25, so a 64 pixel wide sprite
    // supplies its last 16 pixels.
    float from = (dst.x - screenRect.x) / screenRect.width;
    float share = dst.width / screenRect.width;
    src.x = sprite->rect.x + from * sprite->rect.width;
    src.width = share * sprite->rect.width;
  }
  renderer.DrawTexture(*sprite->texture, src, dst, c);
}

} // namespace platform

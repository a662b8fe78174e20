/*
 * Builds sprites as checked regions of a shared texture and measures them in world units. Load
 * wraps a whole picture by going through Create, so both routes pass the same checks.
 */
#include "platform/render/Sprite.h"

#include <stdexcept>

namespace platform {

std::shared_ptr<Sprite> Sprite::Load(const std::string& path, float pixelsPerUnit) {
  auto texture = Texture::Load(path);
  Rect whole{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
  auto sprite = Create(texture, whole, {0.5f, 0.5f}, pixelsPerUnit);
  sprite->name = texture->name;
  return sprite;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit) {
  if (!texture) throw std::invalid_argument("A sprite needs a texture");
  // Written as a negated comparison so that NaN is refused too; bounds() divides by this value.
  if (!(pixelsPerUnit > 0)) throw std::invalid_argument("Pixels per unit must be positive");
  if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 ||
      rect.xMax() > static_cast<float>(texture->width()) ||
      rect.yMax() > static_cast<float>(texture->height()))
    throw std::invalid_argument("The sprite rectangle lies outside the texture");
  auto sprite = std::make_shared<Sprite>();
  // The name is copied before the move below leaves the parameter null.
  sprite->name = texture->name;
  sprite->texture = std::move(texture);
  sprite->rect = rect;
  sprite->pivot = pivot;
  sprite->pixelsPerUnit = pixelsPerUnit;
  return sprite;
}

Bounds Sprite::bounds() const {
  float w = rect.width / pixelsPerUnit;
  float h = rect.height / pixelsPerUnit;
  // A 200 by 100 rect at 100 pixels per unit with pivot (0, 0) gives size (2, 1) and centre (1,
  // 0.5).
  return {{(0.5f - pivot.x) * w, (0.5f - pivot.y) * h, 0}, {w, h, 0}};
}

} // namespace platform

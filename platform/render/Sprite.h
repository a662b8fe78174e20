#pragma once

#include <memory>
#include <string>

#include "platform/engine/Vector.h"
#include "platform/render/Bounds.h"
#include "platform/render/Rect.h"
#include "platform/render/Texture.h"

namespace platform {

// A region of a texture with a pivot and a scale from pixels to world units.
class Sprite {
public:
  // The whole picture at `path`, pivot in the centre, named after the file without extension.
  static std::shared_ptr<Sprite> Load(const std::string& path, float pixelsPerUnit = 100);
  // `rect` in texture pixels (y up from the bottom row); `pivot` as a fraction of the rect.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Rect rect,
                                        Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100);

  std::string name;
  std::shared_ptr<Texture> texture;
  Rect rect;
  Vector2 pivot{0.5f, 0.5f}; // fraction of rect, (0, 0) = bottom-left corner
  float pixelsPerUnit = 100;

  // In the sprite's local units, relative to its pivot.
  Bounds bounds() const;
};

} // namespace platform

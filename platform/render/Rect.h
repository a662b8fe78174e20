#pragma once

#include "platform/engine/Vector.h"

namespace platform {

// An axis-aligned rectangle given by its lower-left corner and its size. Texture rectangles and
// screen rectangles alike count y upwards from the bottom edge.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  Vector2 size() const { return {width, height}; }
  bool Contains(Vector2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  bool operator==(const Rect&) const = default;
};

} // namespace platform

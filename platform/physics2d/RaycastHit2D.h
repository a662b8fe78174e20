#pragma once

#include "platform/engine/Vector.h"

namespace platform {

class Collider2D;

// The result of a cast: reads as false when nothing was hit. A point pick (distance 0) reports
// the collider containing the origin, with point = origin and distance 0.
struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vector2 point;
  Vector2 normal;
  float distance = 0;
  float fraction = 0;
  explicit operator bool() const { return collider != nullptr; }
};

} // namespace platform

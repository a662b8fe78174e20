#pragma once

#include "platform/engine/Vector.h"

namespace platform {

// One point of a touching contact, in world units. The normal points from the other collider
// towards the receiving one; separation is negative while the shapes overlap.
struct ContactPoint2D {
  Vector2 point;
  Vector2 normal;
  float separation = 0;
};

} // namespace platform

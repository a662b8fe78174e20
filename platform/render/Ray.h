/*
 * Computes points along a line from a start point.
 */
#pragma once

#include "platform/engine/Vector.h"

namespace platform {

struct Ray {
  Vector3 origin;
  Vector3 direction;

  // `distance` counts in lengths of `direction`, which isn't normalised here.
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

} // namespace platform

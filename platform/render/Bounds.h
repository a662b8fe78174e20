#pragma once

#include "platform/engine/Vector.h"

namespace platform {

// An axis-aligned box by its centre and its full size.
struct Bounds {
  Vector3 center;
  Vector3 size;

  Vector3 extents() const { return size * 0.5f; }
  Vector3 min() const { return center - extents(); }
  Vector3 max() const { return center + extents(); }
  bool Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
};

} // namespace platform

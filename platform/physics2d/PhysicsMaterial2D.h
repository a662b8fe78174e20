#pragma once

namespace platform {

// Surface of a collider: friction and how much of the impact speed a bounce keeps.
struct PhysicsMaterial2D {
  float friction = 0.4f;
  float bounciness = 0;
  bool operator==(const PhysicsMaterial2D&) const = default;
};

} // namespace platform

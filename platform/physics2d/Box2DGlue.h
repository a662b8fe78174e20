#pragma once

// What the physics module's parts share about Box2D: unit conversions and what a fixture's user
// data says. Internal to the module.

#include <box2d/box2d.h>

#include <cstdint>

#include "platform/engine/Vector.h"
#include "platform/physics2d/RigidbodyType2D.h"

namespace platform {

class Collider2D;

namespace glue {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

inline b2Vec2 ToB2(Vector2 v) { return {v.x, v.y}; }
inline Vector2 FromB2(b2Vec2 v) { return {v.x, v.y}; }

inline b2BodyType ToB2(RigidbodyType2D type) {
  switch (type) {
  case RigidbodyType2D::Dynamic:
    return b2_dynamicBody;
  case RigidbodyType2D::Kinematic:
    return b2_kinematicBody;
  case RigidbodyType2D::Static:
    break;
  }
  return b2_staticBody;
}

// Fixture user data: the collider, with bit 0 set when the collider has several fixtures (so
// that the per-contact work needs no look at the collider itself).
constexpr uintptr_t kMultiFixtureTag = 1;

inline Collider2D* ColliderOf(b2Fixture* fixture) {
  return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer & ~kMultiFixtureTag);
}
inline bool IsMultiFixture(b2Fixture* fixture) {
  return (fixture->GetUserData().pointer & kMultiFixtureTag) != 0;
}

inline int LayerIndex(int layer) { return layer >= 0 && layer < 32 ? layer : 0; }

inline bool InMask(int layerMask, int layer) {
  return (static_cast<unsigned>(layerMask) & (1u << LayerIndex(layer))) != 0;
}

} // namespace glue
} // namespace platform

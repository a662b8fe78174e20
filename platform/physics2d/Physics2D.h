#pragma once

#include <cstdint>
#include <limits>

#include "platform/engine/Vector.h"
#include "platform/physics2d/RaycastHit2D.h"

namespace platform {

class Collider2D;

// Global physics settings (gravity, the layer collision matrix) and queries of the running
// engine's Physics2DModule. Settings outlive engines, as project settings do.
class Physics2D {
public:
  static constexpr int AllLayers = -1;
  static constexpr int DefaultRaycastLayers = -1;

  static Vector2 gravity();
  static void setGravity(Vector2 gravity);

  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  // Layers outside 0..31 count as layer 0.
  static bool LayersCollide(int layer1, int layer2);

  // Whether queries report trigger colliders.
  static bool queriesHitTriggers;

  // The collider on one of the mask's layers that contains the point, or null.
  static Collider2D* OverlapPoint(Vector2 point, int layerMask = DefaultRaycastLayers);
  // The first collider on the mask's layers along the ray; a ray that starts inside a collider
  // hits it at distance 0, and a distance of 0 is a point pick.
  static RaycastHit2D Raycast(Vector2 origin, Vector2 direction,
                              float distance = std::numeric_limits<float>::infinity(),
                              int layerMask = DefaultRaycastLayers);
  // The colliders on the mask's layers that overlap the circle, at most `size` of them, written
  // to `results`; returns how many. A collider that only touches the circle's edge overlaps it.
  static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D** results, int size,
                                   int layerMask = DefaultRaycastLayers);
};

} // namespace platform

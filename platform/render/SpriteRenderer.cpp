/*
 * Computes the world box of a sprite by scaling its local bounds, turning their centre about the
 * object's position, and enclosing the rotated rectangle.
 */
#include "platform/render/SpriteRenderer.h"

#include <cmath>
#include <numbers>

#include "platform/engine/Transform.h"

namespace platform {
namespace {
uint64_t g_nextSerial = 0;
}

SpriteRenderer::SpriteRenderer() : serial_(g_nextSerial++) {}

Bounds SpriteRenderer::bounds() const {
  const Transform& t = transform();
  Vector3 position = t.position();
  if (!sprite) return {position, {0, 0, 0}};
  Bounds local = sprite->bounds();
  Vector3 s = t.lossyScale() * drawScale;
  float cx = local.center.x * s.x, cy = local.center.y * s.y;
  // Negative scale mirrors the picture, so extents drop the sign while the centre above keeps it.
  float hw = std::abs(local.size.x * s.x) / 2, hh = std::abs(local.size.y * s.y) / 2;
  float rad = t.rotation() * std::numbers::pi_v<float> / 180;
  float c = std::cos(rad), sn = std::sin(rad);
  Vector3 center{position.x + cx * c - cy * sn, position.y + cx * sn + cy * c, position.z};
  // The box around the rotated rectangle.
  float ew = hw * std::abs(c) + hh * std::abs(sn);
  // Half extents 1 by 0.5 turned 90 degrees become 0.5 by 1.
  float eh = hw * std::abs(sn) + hh * std::abs(c);
  return {center, {2 * ew, 2 * eh, 0}};
}

} // namespace platform

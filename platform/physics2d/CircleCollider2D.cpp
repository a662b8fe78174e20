/*
 * Fits a Box2D circle to a radius, offset and scale, and reshapes it as soon as the radius is set
 * instead of waiting for the next step.
 */
#include "platform/physics2d/CircleCollider2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

namespace platform {
namespace {
// Box2D needs a positive radius; a fruit scaled to nothing keeps a tiny one.
constexpr float kMinRadius = 1e-4f;

// Radius 0.5 at scale (2, -3) gives 0.5 × 3 = 1.5.
float WorldRadius(float radius, Vector2 scale) {
  return std::max(radius * std::max(std::abs(scale.x), std::abs(scale.y)), kMinRadius);
}
} // namespace

void CircleCollider2D::setRadius(float radius) {
  // A negative radius is stored as 0, which WorldRadius then raises to kMinRadius in the world.
  radius_ = std::max(radius, 0.0f);
  GeometryChanged();
}

float CircleCollider2D::simulatedRadius() const {
  if (fixtures_.size() != 1) return 0;
  return fixtures_[0]->GetShape()->m_radius;
}

void CircleCollider2D::CreateShapes(b2Body& body, const b2FixtureDef& def, Vector2 scale) {
  b2CircleShape shape;
  shape.m_radius = WorldRadius(radius_, scale);
  shape.m_p = {offset().x * scale.x, offset().y * scale.y};
  b2FixtureDef d = def;
  d.shape = &shape;
  fixtures_.push_back(body.CreateFixture(&d));
}

bool CircleCollider2D::UpdateShapes(Vector2 scale) {
  // Without exactly one fixture there is no shape to refit in place.
  if (fixtures_.size() != 1) return false;
  auto* shape = static_cast<b2CircleShape*>(fixtures_[0]->GetShape());
  shape->m_radius = WorldRadius(radius_, scale);
  shape->m_p = {offset().x * scale.x, offset().y * scale.y};
  return true;
}

} // namespace platform

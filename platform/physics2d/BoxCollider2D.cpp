/*
 * Fits a Box2D polygon to a sized, offset and scaled box. A new size only marks the collider; the
 * sync finds it by comparing size_ with appliedSize_.
 */
#include "platform/physics2d/BoxCollider2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

namespace platform {
namespace {
// Box2D rejects polygons without area.
constexpr float kMinHalfExtent = 1e-3f;

// Sizes lose their sign so a mirrored object keeps a valid box, while the offset keeps it and
// mirrors. Size (2, 1) at scale (-3, 0) gives half extents 3 and 0.001.
void SetBox(b2PolygonShape& shape, Vector2 size, Vector2 offset, Vector2 scale) {
  const float hx = std::max(std::abs(size.x * scale.x) / 2, kMinHalfExtent);
  const float hy = std::max(std::abs(size.y * scale.y) / 2, kMinHalfExtent);
  shape.SetAsBox(hx, hy, {offset.x * scale.x, offset.y * scale.y}, 0);
}
} // namespace

void BoxCollider2D::setSize(Vector2 size) {
  if (size == size_) return;
  size_ = size;
  FieldsChanged();
}

void BoxCollider2D::CreateShapes(b2Body& body, const b2FixtureDef& def, Vector2 scale) {
  b2PolygonShape shape;
  SetBox(shape, size_, offset(), scale);
  b2FixtureDef d = def;
  d.shape = &shape;
  // Box2D clones the shape, so the local one may go out of scope.
  fixtures_.push_back(body.CreateFixture(&d));
}

bool BoxCollider2D::UpdateShapes(Vector2 scale) {
  if (fixtures_.size() != 1) return false;
  SetBox(*static_cast<b2PolygonShape*>(fixtures_[0]->GetShape()), size_, offset(), scale);
  return true;
}

bool BoxCollider2D::GeometryFieldsChanged() const {
  return Collider2D::GeometryFieldsChanged() || size_ != appliedSize_;
}

void BoxCollider2D::RememberGeometryFields() {
  Collider2D::RememberGeometryFields();
  appliedSize_ = size_;
}

} // namespace platform

#pragma once

#include "platform/physics2d/Collider2D.h"

namespace platform {

// An axis-aligned box in the object's frame (it turns with the object).
class BoxCollider2D : public Collider2D {
public:
  Vector2 size() const { return size_; }
  // A change takes effect at the next physics step.
  void setSize(Vector2 size);

protected:
  void CreateShapes(b2Body& body, const b2FixtureDef& def, Vector2 scale) override;
  bool UpdateShapes(Vector2 scale) override;
  bool GeometryFieldsChanged() const override;
  void RememberGeometryFields() override;

private:
  Vector2 size_{1, 1};
  Vector2 appliedSize_{1, 1};
};

} // namespace platform

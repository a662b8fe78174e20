#pragma once

#include "platform/physics2d/Collider2D.h"

namespace platform {

// A circle. Its world radius is radius × the larger of |scale.x| and |scale.y|, as a sprite
// scales with its object.
class CircleCollider2D : public Collider2D {
public:
  float radius() const { return radius_; }
  void setRadius(float radius);
  // The radius of the circle in the world as the simulation has it now; 0 while not in the world.
  float simulatedRadius() const;

protected:
  void CreateShapes(b2Body& body, const b2FixtureDef& def, Vector2 scale) override;
  bool UpdateShapes(Vector2 scale) override;

private:
  float radius_ = 0.5f;
};

} // namespace platform

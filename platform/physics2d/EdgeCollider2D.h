#pragma once

#include <vector>

#include "platform/physics2d/Collider2D.h"

namespace platform {

// An open chain of segments through local points, solid from both sides.
class EdgeCollider2D : public Collider2D {
public:
  const std::vector<Vector2>& points() const { return points_; }
  void setPoints(std::vector<Vector2> points);

protected:
  void CreateShapes(b2Body& body, const b2FixtureDef& def, Vector2 scale) override;
  bool UpdateShapes(Vector2 scale) override;

private:
  std::vector<Vector2> points_{{-0.5f, 0}, {0.5f, 0}};
};

} // namespace platform

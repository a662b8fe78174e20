#include "platform/physics2d/EdgeCollider2D.h"

#include <box2d/box2d.h>

namespace platform {
namespace {
// The segments of the chain in the body's frame, without the degenerate ones Box2D rejects.
std::vector<std::pair<b2Vec2, b2Vec2>> Segments(const std::vector<Vector2>& points, Vector2 offset,
                                                Vector2 scale) {
  std::vector<std::pair<b2Vec2, b2Vec2>> out;
  for (size_t i = 1; i < points.size(); ++i) {
    b2Vec2 a{(points[i - 1].x + offset.x) * scale.x, (points[i - 1].y + offset.y) * scale.y};
    b2Vec2 b{(points[i].x + offset.x) * scale.x, (points[i].y + offset.y) * scale.y};
    if (b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop) out.emplace_back(a, b);
  }
  return out;
}
} // namespace

void EdgeCollider2D::setPoints(std::vector<Vector2> points) {
  points_ = std::move(points);
  GeometryChanged();
}

void EdgeCollider2D::CreateShapes(b2Body& body, const b2FixtureDef& def, Vector2 scale) {
  // Two-sided segments: a chain shape would collide from one side only.
  for (const auto& [a, b] : Segments(points_, offset(), scale)) {
    b2EdgeShape shape;
    shape.SetTwoSided(a, b);
    b2FixtureDef d = def;
    d.shape = &shape;
    fixtures_.push_back(body.CreateFixture(&d));
  }
}

bool EdgeCollider2D::UpdateShapes(Vector2 scale) {
  const auto segments = Segments(points_, offset(), scale);
  if (segments.size() != fixtures_.size()) return false;
  for (size_t i = 0; i < segments.size(); ++i)
    static_cast<b2EdgeShape*>(fixtures_[i]->GetShape())
        ->SetTwoSided(segments[i].first, segments[i].second);
  return true;
}

} // namespace platform

/*
 * Answers circle, point and ray queries against the physics world. Each method builds a Box2D
 * callback, hands it to the world and reads the result back out of the callback. The callbacks
 * pass over sensors unless queriesHitTriggers is set, and colliders whose layer is outside the
 * mask. Transforms are synced before the world is asked, so a moved object is found where it is
 * now; Raycast gets this through its OverlapPoint call.
 */
#include "platform/physics2d/Physics2DModule.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/physics2d/Box2DGlue.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/Physics2D.h"

namespace platform {
namespace {

using glue::ColliderOf;
using glue::FromB2;
using glue::InMask;

class PointQuery : public b2QueryCallback {
public:
  PointQuery(b2Vec2 point, int mask) : point_(point), mask_(mask) {}
  bool ReportFixture(b2Fixture* fixture) override {
    if (fixture->IsSensor() && !Physics2D::queriesHitTriggers) return true;
    Collider2D* collider = ColliderOf(fixture);
    // The tree reports fixtures whose enlarged boxes meet the query box, so the exact shape test
    // decides. Returning true goes on to the next fixture.
    if (!InMask(mask_, collider->gameObject().layer()) || !fixture->TestPoint(point_)) return true;
    found = collider;
    return false;
  }
  Collider2D* found = nullptr;

private:
  b2Vec2 point_;
  int mask_;
};

class RayQuery : public b2RayCastCallback {
public:
  explicit RayQuery(int mask) : mask_(mask) {}
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                      float fraction) override {
    // Minus one makes Box2D ignore this fixture and go on with the ray unshortened.
    if (fixture->IsSensor() && !Physics2D::queriesHitTriggers) return -1;
    Collider2D* collider = ColliderOf(fixture);
    if (!InMask(mask_, collider->gameObject().layer())) return -1;
    // Each report replaces the last: the ray was cut at the earlier fraction, so a later one is no
    // farther away.
    hit.collider = collider;
    hit.point = FromB2(point);
    hit.normal = FromB2(normal);
    hit.fraction = fraction;
    return fraction; // keep looking for nearer hits only
  }
  RaycastHit2D hit;

private:
  int mask_;
};

// Every collider whose fixtures overlap a circle, each once.
class CircleQuery : public b2QueryCallback {
public:
  CircleQuery(b2Vec2 centre, float radius, int mask, Collider2D** results, int size)
      : mask_(mask), results_(results), size_(size) {
    circle_.m_p = centre;
    circle_.m_radius = radius;
  }
  bool ReportFixture(b2Fixture* fixture) override {
    if (fixture->IsSensor() && !Physics2D::queriesHitTriggers) return true;
    Collider2D* collider = ColliderOf(fixture);
    if (!InMask(mask_, collider->gameObject().layer()) || !Overlaps(*fixture)) return true;
    // A collider with several fixtures, or a chain with several edges, can be reported more than
    // once.
    if (std::find(results_, results_ + count, collider) != results_ + count) return true;
    results_[count++] = collider;
    return count < size_;
  }
  int count = 0;

private:
  bool Overlaps(b2Fixture& fixture) const {
    const b2Transform& xf = fixture.GetBody()->GetTransform();
    if (fixture.GetType() == b2Shape::e_circle) {
      // Circles (every fruit): the centres tell it, without the distance algorithm.
      const auto* shape = static_cast<const b2CircleShape*>(fixture.GetShape());
      // Comparing squares saves a root: radii 0.5 and 0.3 reach 0.8, so centres 0.7 apart overlap,
      // as 0.49 <= 0.64.
      const float reach = shape->m_radius + circle_.m_radius;
      return b2DistanceSquared(b2Mul(xf, shape->m_p), circle_.m_p) <= reach * reach;
    }
    b2Transform identity;
    identity.SetIdentity();
    for (int child = 0; child < fixture.GetShape()->GetChildCount(); ++child)
      if (b2TestOverlap(&circle_, 0, fixture.GetShape(), child, identity, xf)) return true;
    return false;
  }

  b2CircleShape circle_;
  int mask_;
  Collider2D** results_;
  int size_;
};

} // namespace

int Physics2DModule::OverlapCircle(Vector2 point, float radius, Collider2D** results, int size,
                                   int layerMask) {
  // Written so that a NaN radius is refused too. The size must be at least 1 because the callback
  // stores a collider before it checks for room.
  if (size <= 0 || !(radius >= 0)) return 0;
  SyncTransforms();
  const b2Vec2 p = glue::ToB2(point);
  CircleQuery query(p, radius, layerMask, results, size);
  b2AABB box;
  box.lowerBound = p - b2Vec2(radius, radius);
  box.upperBound = p + b2Vec2(radius, radius);
  world_->QueryAABB(&query, box);
  return query.count;
}

Collider2D* Physics2DModule::OverlapPoint(Vector2 point, int layerMask) {
  SyncTransforms();
  const b2Vec2 p = glue::ToB2(point);
  PointQuery query(p, layerMask);
  b2AABB box;
  const b2Vec2 margin(1e-4f, 1e-4f);
  box.lowerBound = p - margin;
  box.upperBound = p + margin;
  world_->QueryAABB(&query, box);
  return query.found;
}

RaycastHit2D Physics2DModule::Raycast(Vector2 origin, Vector2 direction, float distance,
                                      int layerMask) {
  RaycastHit2D hit;
  const float length = direction.Length();
  // A cast that starts inside a collider hits it at once; a zero-length cast is a point pick.
  if (Collider2D* inside = OverlapPoint(origin, layerMask)) {
    hit.collider = inside;
    hit.point = origin;
    return hit;
  }
  // Refuses a NaN distance as well, and a direction without length, which would divide by zero
  // below.
  if (!(distance > 0) || length == 0) return hit;
  // The cap keeps an infinite distance from giving an infinite end point. Direction (3, 4) with
  // distance 10 has length 5, so the end lies (6, 8) from the origin.
  const float reach = std::min(distance, 1e6f);
  const Vector2 end = origin + direction * (reach / length);
  RayQuery query(layerMask);
  world_->RayCast(&query, glue::ToB2(origin), glue::ToB2(end));
  hit = query.hit;
  // The fraction is of the ray actually cast, hence reach and not distance: 0.25 of 10 is 2.5.
  if (hit.collider) hit.distance = hit.fraction * reach;
  return hit;
}

} // namespace platform

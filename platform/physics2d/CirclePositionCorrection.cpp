#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/physics2d/PhysicsSolver.h"

namespace platform {

namespace {

// A body whose solid shapes are all circles about its centre of mass: Box2D's position correction
// pushes it along lines through that centre, so it moves it without turning it, and its contact
// points are its centre whatever its angle.
bool CircleAboutItsCentre(const b2Body& body) {
  bool any = false;
  for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
    if (f->IsSensor()) continue;
    if (f->GetType() != b2Shape::e_circle) return false;
    const b2Vec2 p = static_cast<const b2CircleShape*>(f->GetShape())->m_p;
    const b2Vec2 c = body.GetLocalCenter();
    if (p.x != c.x || p.y != c.y) return false;
    any = true;
  }
  return any;
}

// One manifold point as Box2D's position solver sees it, with the fixed side's geometry in world
// space: a circle pair is pushed apart along the line of its centres, a circle on a face along
// the face's normal.
struct Point {
  int a = -1, b = -1; // moving bodies (-1: held still)
  bool circles = false;
  b2Vec2 fixedA{0, 0}, fixedB{0, 0}; // centres of bodies held still (circles)
  b2Vec2 normal{0, 0}, plane{0, 0};  // a face's normal (from A to B) and a point on it
  float radii = 0;
};

struct Moving {
  b2Body* body;
  b2Vec2 start; // its centre before the correction
  b2Vec2 centre;
  float invMass;
};

thread_local std::vector<Moving> t_moving;
thread_local std::vector<Point> t_points;
thread_local std::unordered_map<b2Body*, int> t_index;

// The index of a body the correction may move, or -1 for one it holds still.
int IndexOf(b2Body* body) {
  if (body->GetType() != b2_dynamicBody || !body->IsAwake()) return -1;
  auto [it, added] = t_index.try_emplace(body, static_cast<int>(t_moving.size()));
  if (added)
    t_moving.push_back({body, body->GetWorldCenter(), body->GetWorldCenter(),
                        body->GetMass() > 0 ? 1 / body->GetMass() : 0});
  return it->second;
}

// Whether Box2D's solver, for this contact, only pushes circles along lines through their
// centres: then a step of it needs neither angles nor transforms.
bool Simple(const b2Body& a, const b2Body& b) {
  const bool movesA = a.GetType() == b2_dynamicBody && a.IsAwake();
  const bool movesB = b.GetType() == b2_dynamicBody && b.IsAwake();
  if (!movesA && !movesB) return false;
  if (a.GetType() == b2_dynamicBody && !CircleAboutItsCentre(a)) return false;
  if (b.GetType() == b2_dynamicBody && !CircleAboutItsCentre(b)) return false;
  return true;
}

void Add(b2Contact* c) {
  b2Fixture* fa = c->GetFixtureA();
  b2Fixture* fb = c->GetFixtureB();
  b2Body* ba = fa->GetBody();
  b2Body* bb = fb->GetBody();
  if (!Simple(*ba, *bb)) return;
  const b2Manifold& m = *c->GetManifold();
  if (m.pointCount <= 0) return;
  Point p;
  p.a = IndexOf(ba);
  p.b = IndexOf(bb);
  p.radii = fa->GetShape()->m_radius + fb->GetShape()->m_radius;
  const b2Transform& xa = ba->GetTransform();
  const b2Transform& xb = bb->GetTransform();
  switch (m.type) {
  case b2Manifold::e_circles:
    p.circles = true;
    p.fixedA = b2Mul(xa, m.localPoint);
    p.fixedB = b2Mul(xb, m.points[0].localPoint);
    break;
  case b2Manifold::e_faceA:
    // A is the face, held still (a moving body here is a circle, which has none); B a circle.
    if (p.a >= 0) return;
    p.normal = b2Mul(xa.q, m.localNormal);
    p.plane = b2Mul(xa, m.localPoint);
    break;
  case b2Manifold::e_faceB:
    if (p.b >= 0) return;
    p.normal = -b2Mul(xb.q, m.localNormal);
    p.plane = b2Mul(xb, m.localPoint);
    break;
  }
  t_points.push_back(p);
}

thread_local std::unordered_set<const void*> t_islanded;
thread_local std::vector<b2Body*> t_stack;
thread_local std::vector<b2Body*> t_island;

// The contacts in the order Box2D's own solver takes them: island by island, each grown from its
// first awake body in the world's list through its touching contacts (not across bodies that
// hold still), as b2World::Solve does. Gauss-Seidel rounds depend on that order.
void Gather(b2World& world) {
  t_moving.clear();
  t_points.clear();
  t_index.clear();
  t_islanded.clear();
  for (b2Body* seed = world.GetBodyList(); seed; seed = seed->GetNext()) {
    if (t_islanded.count(seed) || !seed->IsAwake() || !seed->IsEnabled() ||
        seed->GetType() == b2_staticBody)
      continue;
    t_stack.assign(1, seed);
    t_island.clear();
    t_islanded.insert(seed);
    while (!t_stack.empty()) {
      b2Body* body = t_stack.back();
      t_stack.pop_back();
      t_island.push_back(body);
      if (body->GetType() == b2_staticBody) continue;
      for (b2ContactEdge* e = body->GetContactList(); e; e = e->next) {
        b2Contact* c = e->contact;
        if (t_islanded.count(c) || !c->IsEnabled() || !c->IsTouching() ||
            c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor())
          continue;
        Add(c);
        t_islanded.insert(c);
        if (t_islanded.insert(e->other).second) t_stack.push_back(e->other);
      }
    }
    // A body that holds still may join every island that touches it.
    for (b2Body* body : t_island)
      if (body->GetType() == b2_staticBody) t_islanded.erase(body);
  }
}

} // namespace

bool ContinuePositionCorrection(b2World& world, int iterations) {
  if (iterations <= 0) return false;
  Gather(world);
  if (t_moving.empty()) return false;
  bool moved = false;
  for (int i = 0; i < iterations; ++i) {
    float least = 0;
    for (const Point& p : t_points) {
      const b2Vec2 ca = p.a >= 0 ? t_moving[p.a].centre : p.fixedA;
      const b2Vec2 cb = p.b >= 0 ? t_moving[p.b].centre : p.fixedB;
      b2Vec2 normal = p.normal;
      float separation;
      if (p.circles) {
        normal = cb - ca;
        const float length = normal.Normalize();
        separation = length - p.radii;
      } else if (p.a < 0) {
        separation = b2Dot(cb - p.plane, normal) - p.radii;
      } else {
        separation = b2Dot(ca - p.plane, normal) - p.radii;
      }
      least = std::min(least, separation);
      const float ma = p.a >= 0 ? t_moving[p.a].invMass : 0;
      const float mb = p.b >= 0 ? t_moving[p.b].invMass : 0;
      // As Box2D: a fifth of the overlap beyond the slop, at most the largest correction. Against
      // what holds still, three quarters, as Box2D's time-of-impact pass, which runs after its
      // rounds and before these, sets a body pushed into the floor or a wall back at once.
      const float share = ma > 0 && mb > 0 ? b2_baumgarte : b2_toiBaumgarte;
      const float c = b2Clamp(share * (separation + b2_linearSlop), -b2_maxLinearCorrection, 0.0f);
      const float k = ma + mb;
      if (k <= 0 || c >= 0) continue;
      const b2Vec2 push = (-c / k) * normal;
      if (p.a >= 0) t_moving[p.a].centre -= ma * push;
      if (p.b >= 0) t_moving[p.b].centre += mb * push;
      moved = true;
    }
    // Box2D's own test for a solved island.
    if (least >= -3.0f * b2_linearSlop) break;
  }
  if (moved)
    for (const Moving& m : t_moving) {
      const b2Vec2 shift = m.centre - m.start;
      if (shift.x != 0 || shift.y != 0)
        m.body->SetTransform(m.body->GetPosition() + shift, m.body->GetAngle());
    }
  return moved;
}

} // namespace platform

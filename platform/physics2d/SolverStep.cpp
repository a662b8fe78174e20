#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/physics2d/PhysicsSolver.h"

namespace platform {

namespace {
thread_local double t_circleSeconds = 0;

// A circle's radius, or 0 for any other shape.
float CircleRadius(const b2Fixture& f) {
  return f.GetType() == b2Shape::e_circle ? f.GetShape()->m_radius : 0.0f;
}
} // namespace

bool HasDeepOverlap(b2World& world, float share) {
  if (share <= 0) return false;
  for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) {
    if (!c->IsTouching() || !c->IsEnabled()) continue;
    const b2Fixture* a = c->GetFixtureA();
    const b2Fixture* b = c->GetFixtureB();
    if (a->IsSensor() || b->IsSensor()) continue;
    // Box2D does not solve a sleeping island: more iterations would not touch its overlaps.
    if (!a->GetBody()->IsAwake() && !b->GetBody()->IsAwake()) continue;
    const float ra = CircleRadius(*a);
    const float rb = CircleRadius(*b);
    if (ra <= 0 && rb <= 0) continue;
    const float smaller = ra <= 0 ? rb : rb <= 0 ? ra : std::min(ra, rb);
    const float limit = share * smaller;
    if (ra > 0 && rb > 0) {
      // Two circles: their centres tell the depth without building a manifold.
      const b2Vec2 pa = b2Mul(a->GetBody()->GetTransform(),
                              static_cast<const b2CircleShape*>(a->GetShape())->m_p);
      const b2Vec2 pb = b2Mul(b->GetBody()->GetTransform(),
                              static_cast<const b2CircleShape*>(b->GetShape())->m_p);
      const float reach = ra + rb - limit;
      if (reach > 0 && b2DistanceSquared(pa, pb) < reach * reach) return true;
      continue;
    }
    b2WorldManifold m;
    c->GetWorldManifold(&m);
    for (int i = 0; i < c->GetManifold()->pointCount; ++i)
      if (-m.separations[i] > limit) return true;
  }
  return false;
}

int DeepPositionIterations(const PhysicsSolver& solver, int deepRun) {
  if (deepRun <= 0) return solver.positionIterations;
  // Doubles with every step the overlap outlasts, up to the deep count.
  const int shift = std::min(deepRun, 16);
  // From 3 iterations with a deep count of 20, runs of 1, 2 and 3 give 6, 12 and 20. The capped
  // shift keeps a long jam from overflowing, and the floor of 1 lets a base of 0 grow.
  return std::min(solver.deepPositionIterations, std::max(solver.positionIterations, 1) << shift);
}

double CircleRoundSeconds() { return t_circleSeconds; }

bool StepPart(b2World& world, const PhysicsSolver& solver, float dt, int positionIterations) {
  // Box2D runs its usual count on every island; the rest, after a deep overlap, goes to the
  // circles only (see ContinuePositionCorrection), at a fraction of what Box2D's rounds cost.
  const int usual = std::min(positionIterations, solver.positionIterations);
  world.Step(dt, solver.velocityIterations, usual);
  if (positionIterations > usual) {
    const auto t0 = std::chrono::steady_clock::now();
    ContinuePositionCorrection(world, positionIterations - usual);
    t_circleSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  ApplyRollingResistance(world, solver.rollingResistance, dt);
  return HasDeepOverlap(world, solver.deepOverlapShare);
}

namespace {
// Where the dynamic bodies were before a Box2D step.
thread_local std::vector<std::pair<b2Body*, b2Vec2>> t_before;

void RememberPositions(b2World& world) {
  t_before.clear();
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) t_before.emplace_back(b, b->GetPosition());
}

// Whether it held any body back.
bool LimitSlowCorrections(const PhysicsSolver& solver, float dt) {
  const float most = solver.maxSlowCorrection;
  bool limited = false;
  for (const auto& [body, before] : t_before) {
    if (!body->IsAwake() || body->IsBullet()) continue;
    const b2Vec2 v = body->GetLinearVelocity();
    if (v.LengthSquared() >= solver.slowSpeed * solver.slowSpeed) continue;
    // What the step moved it beyond its own motion: the position correction.
    const b2Vec2 moved = before + dt * v;
    const b2Vec2 correction = body->GetPosition() - moved;
    const float length = correction.Length();
    if (length <= most) continue;
    body->SetTransform(moved + (most / length) * correction, body->GetAngle());
    limited = true;
  }
  return limited;
}
} // namespace

int StepWithSolver(b2World& world, const PhysicsSolver& solver, float dt, int& deepRun) {
  const float part = dt / static_cast<float>(solver.subSteps);
  int iterations = solver.positionIterations;
  const bool limit = solver.maxSlowCorrection > 0;
  for (int i = 0; i < solver.subSteps; ++i) {
    iterations = DeepPositionIterations(solver, deepRun);
    if (limit) RememberPositions(world);
    bool deep = StepPart(world, solver, part, iterations);
    // A body held back may have left an overlap that the step had cleared.
    if (limit && LimitSlowCorrections(solver, part) && !deep)
      deep = HasDeepOverlap(world, solver.deepOverlapShare);
    deepRun = deep ? deepRun + 1 : 0;
  }
  return iterations;
}

} // namespace platform

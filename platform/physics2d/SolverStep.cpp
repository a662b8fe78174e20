/*
 * Splits a fixed step into equal Box2D steps and picks the position iterations for each from how
 * the previous ones ended. StepWithSolver turns deepRun into a count, StepPart steps the world and
 * looks for deep overlaps, and the answer lengthens or resets deepRun. The caller keeps deepRun
 * between calls, so a jam goes on raising the count across fixed steps.
 */
#include <box2d/box2d.h>

#include <algorithm>

#include "platform/physics2d/PhysicsSolver.h"

namespace platform {

namespace {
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
      // Deeper than the limit means centres closer than reach. Radii 0.5 and 1 with share 0.1 give
      // limit 0.05 and reach 1.45, so centres 1.4 apart count as deep. A large share can make
      // reach negative, and its square would then pass wrongly without the first test.
      const float reach = ra + rb - limit;
      if (reach > 0 && b2DistanceSquared(pa, pb) < reach * reach) return true;
      continue;
    }
    b2WorldManifold m;
    c->GetWorldManifold(&m);
    // Separations are negative where shapes overlap.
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

bool StepPart(b2World& world, const PhysicsSolver& solver, float dt, int positionIterations) {
  world.Step(dt, solver.velocityIterations, positionIterations);
  ApplyRollingResistance(world, solver.rollingResistance, dt);
  return HasDeepOverlap(world, solver.deepOverlapShare);
}

int StepWithSolver(b2World& world, const PhysicsSolver& solver, float dt, int& deepRun) {
  const float part = dt / static_cast<float>(solver.subSteps);
  int iterations = solver.positionIterations;
  for (int i = 0; i < solver.subSteps; ++i) {
    iterations = DeepPositionIterations(solver, deepRun);
    // The run counts Box2D steps, so it can grow several times within one fixed step.
    deepRun = StepPart(world, solver, part, iterations) ? deepRun + 1 : 0;
  }
  return iterations;
}

} // namespace platform

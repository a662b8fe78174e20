/*
 * Takes spin away from round bodies in contact, as rolling resistance over one time step. Each
 * body passes the cheap tests first, and its fixtures and contacts are walked only if it is awake,
 * dynamic and spinning. Only the angular velocity is changed.
 */
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "platform/physics2d/PhysicsSolver.h"

namespace platform {

namespace {
// The largest circle of a body, or 0 when it has none.
float CircleRadius(const b2Body& body) {
  float radius = 0;
  for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext())
    if (!f->IsSensor() && f->GetType() == b2Shape::e_circle)
      radius = std::max(radius, f->GetShape()->m_radius);
  return radius;
}

bool TouchesSomething(const b2Body& body) {
  // A listed contact may be just two overlapping broad-phase boxes, hence the touching test;
  // sensors push on nothing.
  for (const b2ContactEdge* e = body.GetContactList(); e; e = e->next)
    if (e->contact->IsTouching() && e->contact->IsEnabled() &&
        !e->contact->GetFixtureA()->IsSensor() && !e->contact->GetFixtureB()->IsSensor())
      return true;
  return false;
}
} // namespace

void ApplyRollingResistance(b2World& world, float rollingResistance, float dt) {
  if (rollingResistance <= 0) return;
  const float braking = rollingResistance * world.GetGravity().Length() * dt;
  for (b2Body* body = world.GetBodyList(); body; body = body->GetNext()) {
    if (body->GetType() != b2_dynamicBody || !body->IsAwake()) continue;
    const float w = body->GetAngularVelocity();
    if (w == 0) continue;
    const float radius = CircleRadius(*body);
    if (radius <= 0 || !TouchesSomething(*body)) continue;
    // The resisting torque c·m·g·r over the step, against the body's own inertia.
    const float inertia = body->GetInertia();
    // A body with fixed rotation has zero inertia in Box2D.
    if (inertia <= 0) continue;
    // With coefficient 0.05, gravity 10 and dt 0.02, braking is 0.01. A disc of mass 2, radius 0.5
    // and inertia 0.25 then loses 0.04: a spin of -1 becomes -0.96, and 0.03 becomes 0.
    const float cut = braking * body->GetMass() * radius / inertia;
    body->SetAngularVelocity(std::abs(w) <= cut ? 0.0f : w - std::copysign(cut, w));
  }
}

} // namespace platform

#pragma once

// The pile scenario (PileScenario.h) in a bare Box2D world: the bowl, a dropped fruit, and the
// continuous-collision rule our physics layer follows. Shared by the native benchmark and the
// step that is built for the browser too.
#include <box2d/box2d.h>

#include <vector>

#include "bench/PileScenario.h"

namespace pilebench {

// The bowl's left wall, floor and right wall as two-sided edges, as our edge collider makes them.
inline void AddBowl(b2World& world, const PileScenario& s) {
  b2BodyDef groundDef;
  b2Body* ground = world.CreateBody(&groundDef);
  const auto bowl = s.BowlPoints();
  for (size_t i = 1; i < bowl.size(); ++i) {
    b2EdgeShape edge;
    edge.SetTwoSided({bowl[i - 1].x, bowl[i - 1].y}, {bowl[i].x, bowl[i].y});
    b2FixtureDef fd;
    fd.shape = &edge;
    fd.friction = s.friction;
    ground->CreateFixture(&fd);
  }
}

// A dropped fruit: a circle of the scenario's mass whatever its size.
inline b2Body* AddFruit(b2World& world, const PileScenario& s, const Drop& d) {
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  bd.position = {d.at.x, d.at.y};
  bd.angularDamping = 0.05f; // our Rigidbody2D's default angular drag
  b2Body* body = world.CreateBody(&bd);
  b2CircleShape circle;
  circle.m_radius = d.radius;
  b2FixtureDef fd;
  fd.shape = &circle;
  fd.density = 1;
  fd.friction = s.friction;
  fd.restitution = s.restitution;
  body->CreateFixture(&fd);
  b2MassData md;
  body->GetMassData(&md);
  md.I *= s.fruitMass / md.mass;
  md.mass = s.fruitMass;
  body->SetMassData(&md);
  return body;
}

// The same continuous-collision rule as our layer: a fast fruit is a bullet.
inline void MarkFastFruitsAsBullets(const std::vector<b2Body*>& fruits, const PileScenario& s) {
  for (b2Body* b : fruits) {
    if (!b->IsAwake()) continue;
    const float reach = s.bulletMotion * b->GetFixtureList()->GetShape()->m_radius / s.dt;
    b->SetBullet(b->GetLinearVelocity().LengthSquared() > reach * reach);
  }
}

} // namespace pilebench

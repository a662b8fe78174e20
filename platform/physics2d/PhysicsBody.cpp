/*
 * Keeps what the module derives from one object's components and fixtures: who receives contact
 * callbacks, the smallest shape size, the mass, and which neighbours must wake. Box2D hands back
 * plain bodies, and RecordOf leads from those to their records, so the two wake methods can pass
 * neighbours to the module. Most of it works on the body's fixture or contact lists as they stand
 * at the call, so it has to run again after these change.
 */
#include "platform/physics2d/PhysicsBody.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "platform/engine/GameObject.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/Rigidbody2D.h"

namespace platform {
namespace {

// The moving bodies with a fixture in an area.
class AreaQuery : public b2QueryCallback {
public:
  explicit AreaQuery(const b2Body* self) : self_(self) {}
  bool ReportFixture(b2Fixture* fixture) override {
    b2Body* body = fixture->GetBody();
    // A body is listed again for each of its fixtures that is reported, so found can hold
    // duplicates.
    if (body != self_ && body->GetType() == b2_dynamicBody) found.push_back(body);
    return true;
  }
  std::vector<b2Body*> found;

private:
  const b2Body* self_;
};

} // namespace

// The cast is unchecked and callers here dereference the result at once, so the user data of each
// body they reach must hold its record's address.
PhysicsBody* PhysicsBody::RecordOf(b2Body* body) {
  return reinterpret_cast<PhysicsBody*>(body->GetUserData().pointer);
}

void PhysicsBody::ObjectChanged() { module.MarkChanged(*this); }

bool PhysicsBody::IsDynamic() const { return body->GetType() == b2_dynamicBody; }

void PhysicsBody::SetRigidbody(Rigidbody2D* rb) {
  rigidbody = rb;
  for (Collider2D* c : colliders) c->rigidbody_ = rb;
}

void PhysicsBody::CollectReceivers() {
  const auto& components = owner.components();
  for (auto& list : receivers) list.clear();
  for (const auto& c : components) {
    const ContactHooks hooks = c->contactHooks();
    if (hooks == ContactHooks::None) continue;
    // The hooks form a bit set: a component that declares bits 0 and 2 goes into receivers[0] and
    // receivers[2], the same indices HookIndex finds from the single bits.
    for (size_t kind = 0; kind < kHookKinds; ++kind)
      if (Has(hooks, static_cast<ContactHooks>(1u << kind))) receivers[kind].push_back(c.get());
  }
  receiversFor = components.size();
  receiversStale = false;
}

void PhysicsBody::UpdateExtent() {
  float smallest = 0;
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    float size = 0;
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      size = shape->m_radius;
    } else if (shape->GetType() == b2Shape::e_polygon) {
      b2AABB box;
      // Measured without the body's transform, so its present rotation cannot change the size.
      shape->ComputeAABB(&box, b2Transform(b2Vec2_zero, b2Rot(0)), 0);
      const b2Vec2 d = box.upperBound - box.lowerBound;
      size = std::min(d.x, d.y) / 2;
    } else {
      continue; // segments have no thickness to tunnel through
    }
    // Zero stands for no size yet. A circle of radius 0.5 beside a 2 by 0.4 box ends at about 0.2,
    // half the box's thin side.
    smallest = smallest == 0 ? size : std::min(smallest, size);
  }
  extent = smallest > 0 ? smallest : 0.1f;
}

void PhysicsBody::ApplyMass() {
  if (body->GetType() != b2_dynamicBody) return;
  // Starting again from the densities keeps repeated calls from scaling an inertia that was
  // already scaled. If the shapes give mass 4 and inertia 2, a set mass of 1 makes the inertia
  // 0.5.
  body->ResetMassData();
  if (!rigidbody || rigidbody->useAutoMass_) return;
  b2MassData data;
  body->GetMassData(&data);
  const float mass = rigidbody->mass_;
  // Inertia about the origin scales with the mass, so the shapes keep their distribution.
  data.I = data.mass > 0 ? data.I * (mass / data.mass) : 0;
  data.mass = mass;
  body->SetMassData(&data);
}

void PhysicsBody::WakeTouching() {
  // Box2D keeps an edge for each pair whose broad-phase boxes overlap, so bodies that are merely
  // close are woken as well.
  for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
    module.Wake(*RecordOf(edge->other));
}

void PhysicsBody::WakeOverlapping() {
  if (body->GetType() != b2_staticBody) {
    // A moving body that is awake finds its own contacts and wakes what it touches.
    module.Wake(*this);
    return;
  }
  b2AABB area;
  bool any = false;
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
      b2AABB box;
      f->GetShape()->ComputeAABB(&box, body->GetTransform(), child);
      // A fresh b2AABB holds no defined values, so the first box must be copied rather than
      // combined.
      if (any)
        area.Combine(box);
      else
        area = box;
      any = true;
    }
  }
  if (!any) return;
  AreaQuery query(body);
  module.world().QueryAABB(&query, area);
  for (b2Body* found : query.found) module.Wake(*RecordOf(found));
}

} // namespace platform

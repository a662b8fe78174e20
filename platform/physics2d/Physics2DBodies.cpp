#include "platform/physics2d/Physics2DModule.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/GameObject.h"
#include "platform/physics2d/Box2DGlue.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/PhysicsBody.h"
#include "platform/physics2d/Rigidbody2D.h"

// The bodies of the physics module: its registry of objects in the world, the sync of what code
// changed into Box2D before a step, and the poses written back after it.

namespace platform {

void Physics2DModule::UpdateBullet(b2Body& body, float extent, float dt) {
  const float reach = kBulletMotion * extent / dt;
  const bool fast = body.GetLinearVelocity().LengthSquared() > reach * reach;
  if (fast != body.IsBullet()) body.SetBullet(fast);
}

void Physics2DModule::SyncBodies(float bulletDt) {
  Hold hold(*this);
  syncedBodies_ = 0;
  // Only what code changed since the last sync: a body is listed by the setters and transform
  // writes of its object. They go to Box2D in the order of the module's list, whatever order
  // code changed them in: the world's contacts, and so the simulation, depend on it.
  std::sort(changed_.begin(), changed_.end(),
            [](const PhysicsBody* x, const PhysicsBody* y) { return x->index < y->index; });
  // A sync changes no transform, but a body listed again is met again.
  for (size_t i = 0; i < changed_.size(); ++i) {
    PhysicsBody& record = *changed_[i];
    record.changed = false;
    ++syncedBodies_;
    SyncBody(record);
  }
  changed_.clear();
  if (bulletDt <= 0) return;
  // Whatever the sync woke was asleep, so slow: not a bullet.
  for (PhysicsBody* record : moving_)
    if (record->body->IsAwake() && record->IsDynamic())
      UpdateBullet(*record->body, record->extent, bulletDt);
}

void Physics2DModule::SyncBody(PhysicsBody& record) {
  const Transform& t = record.owner.transform();
  // Components added since the last step receive callbacks from this one on.
  if (record.owner.components().size() != record.receiversFor) {
    record.receiversStale = true;
    ++bodiesVersion_;
  }
  if (int layer = glue::LayerIndex(record.owner.layer()); layer != record.layer) {
    record.layer = layer;
    for (b2Fixture* f = record.body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    record.WakeOverlapping();
  }
  if (t.changeStamp() != record.stamp) {
    record.stamp = t.changeStamp();
    const Vector3 p = t.position();
    const float degrees = t.rotation();
    if (p.x != record.writtenPosition.x || p.y != record.writtenPosition.y ||
        degrees != record.writtenRotation)
      Teleport(record, p.xy(), degrees);
    const Vector3 sc = t.lossyScale();
    if (sc.x != record.scale.x || sc.y != record.scale.y) {
      record.scale = {sc.x, sc.y};
      for (Collider2D* c : record.colliders)
        if (c->attached_) ReshapeCollider(*c);
    }
  }
  for (Collider2D* c : record.colliders) {
    if (!c->fieldsChanged_) continue;
    c->fieldsChanged_ = false;
    if (c->attached_) SyncColliderFields(*c);
  }
}

void Physics2DModule::MarkChanged(PhysicsBody& record) {
  if (record.changed) return;
  record.changed = true;
  changed_.push_back(&record);
}

void Physics2DModule::MarkMoving(PhysicsBody& record) {
  if (record.moving) return;
  record.moving = true;
  moving_.push_back(&record);
}

void Physics2DModule::Wake(PhysicsBody& record) {
  record.body->SetAwake(true);
  MarkMoving(record);
}

void Physics2DModule::ListWoken() {
  // Nothing to look for while every body that can move is listed (a pile in motion).
  if (movableStale_) {
    movableBodies_ = 0;
    for (const PhysicsBody* record : bodies_)
      movableBodies_ += record->body->GetType() != b2_staticBody ? 1 : 0;
    movableStale_ = false;
  }
  size_t listed = 0;
  for (const PhysicsBody* record : moving_)
    listed += record->body->GetType() != b2_staticBody ? 1 : 0;
  if (listed == movableBodies_) return;
  // Inside the step Box2D wakes a body only through its contacts with an awake one (an island
  // woken whole, a contact that begins or ends, a bullet's impact), and an island sleeps whole:
  // the bodies it woke are reached from the listed bodies still awake.
  for (size_t i = 0; i < moving_.size(); ++i) {
    b2Body* body = moving_[i]->body;
    if (!body->IsAwake()) continue;
    for (b2ContactEdge* e = body->GetContactList(); e; e = e->next)
      if (e->other->IsAwake()) MarkMoving(*PhysicsBody::RecordOf(e->other));
  }
}

void Physics2DModule::ValidateBodies() const {
  for (const PhysicsBody* record : bodies_) {
    const b2Body* body = record->body;
    if (body->IsAwake() && body->IsEnabled() && !record->moving)
      throw std::logic_error("Physics bodies: '" + record->owner.name +
                             "' is awake but not visited by the per-step passes");
    if (record->moving != (std::find(moving_.begin(), moving_.end(), record) != moving_.end()))
      throw std::logic_error("Physics bodies: '" + record->owner.name +
                             "' is listed as moving apart from its flag");
    if (record->changed != (std::find(changed_.begin(), changed_.end(), record) != changed_.end()))
      throw std::logic_error("Physics bodies: '" + record->owner.name +
                             "' is listed as changed apart from its flag");
    if (record->owner.watcher() != record)
      throw std::logic_error("Physics bodies: '" + record->owner.name +
                             "' does not tell its body of its changes");
  }
}

void Physics2DModule::Teleport(PhysicsBody& record, Vector2 position, float degrees) {
  BeforeWorldChange();
  record.WakeTouching();
  record.body->SetTransform(glue::ToB2(position), degrees * glue::kDegToRad);
  record.writtenPosition = record.previousPosition = position;
  record.renderSettled = false;
  MarkMoving(record);
  record.writtenRotation = record.previousRotation = degrees;
  record.WakeOverlapping();
}

void Physics2DModule::WriteBackPoses() {
  ListWoken();
  awakeAfterStep_ = 0;
  for (PhysicsBody* record : moving_) {
    b2Body* body = record->body;
    record->awakeAfterStep = body->IsAwake() && body->IsEnabled();
    if (record->awakeAfterStep) ++awakeAfterStep_;
    if (!body->IsAwake() && record->restingSince != PhysicsBody::kAwake) continue; // written
    if (body->GetType() == b2_staticBody) {
      record->restingSince = 0;
      continue;
    }
    if (!body->IsEnabled()) continue;
    record->previousPosition = record->writtenPosition;
    record->previousRotation = record->writtenRotation;
    if (!body->IsAwake()) {
      record->restingSince = stepIndex_;
      continue;
    }
    record->restingSince = PhysicsBody::kAwake;
    Transform& t = record->owner.transform();
    // A move from code since the sync wins; the next sync teleports the body there.
    if (t.changeStamp() != record->stamp) continue;
    record->writtenPosition = glue::FromB2(body->GetPosition());
    record->writtenRotation = body->GetAngle() * glue::kRadToDeg;
    t.SetPoseFromPhysics(record->writtenPosition, record->writtenRotation);
  }
}

void Physics2DModule::AfterFixedSteps(float alpha) {
  size_t kept = 0;
  for (PhysicsBody* record : moving_) {
    b2Body* body = record->body;
    Transform& t = record->owner.transform();
    if (body->GetType() == b2_dynamicBody && body->IsEnabled()) {
      t.hasRenderPose = true;
      t.renderPosition = Lerp(record->previousPosition, record->writtenPosition, alpha);
      t.renderRotation = Lerp(record->previousRotation, record->writtenRotation, alpha);
      record->renderSettled = !body->IsAwake();
    } else {
      t.hasRenderPose = false;
    }
    // A sleeping body stands still: its pose, once written, stays right until code moves it or
    // changes its type or simulation, which lists it again.
    if (body->IsAwake() && body->IsEnabled()) {
      moving_[kept++] = record;
    } else {
      record->moving = false;
      record->awakeAfterStep = false;
    }
  }
  moving_.resize(kept);
}

void Physics2DModule::Draw() {
  // An object moved by code after the steps is drawn where the code put it; such an object is
  // listed for the next sync.
  for (PhysicsBody* record : changed_) {
    Transform& t = record->owner.transform();
    if (!t.hasRenderPose || t.changeStamp() == record->stamp) continue;
    const Vector3 p = t.position();
    if (p.x != record->writtenPosition.x || p.y != record->writtenPosition.y ||
        t.rotation() != record->writtenRotation) {
      t.hasRenderPose = false;
      record->renderSettled = false;
      MarkMoving(*record);
    }
  }
}

PhysicsBody& Physics2DModule::BodyFor(GameObject& object) {
  if (auto it = records_.find(&object); it != records_.end()) return *it->second;
  auto record = std::make_unique<PhysicsBody>(*this, object);
  const Transform& t = object.transform();
  const Vector3 p = t.position();
  const Vector3 s = t.lossyScale();
  Rigidbody2D* rb = object.GetComponent<Rigidbody2D>();

  b2BodyDef def;
  def.position = {p.x, p.y};
  def.angle = t.rotation() * glue::kDegToRad;
  def.type = rb ? glue::ToB2(rb->type_) : b2_staticBody;
  if (rb) {
    def.linearVelocity = glue::ToB2(rb->velocity_);
    def.angularVelocity = rb->angularVelocity_ * glue::kDegToRad;
    def.gravityScale = rb->gravityScale_;
    def.linearDamping = rb->linearDrag_;
    def.angularDamping = rb->angularDrag_;
    def.enabled = rb->enabled();
  }
  def.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
  record->body = world_->CreateBody(&def);
  record->SetRigidbody(rb);
  if (rb) rb->body_ = record.get();
  record->layer = glue::LayerIndex(object.layer());
  record->scale = {s.x, s.y};
  record->stamp = t.changeStamp();
  record->writtenPosition = record->previousPosition = p.xy();
  record->writtenRotation = record->previousRotation = t.rotation();
  record->index = bodies_.size();
  record->ApplyMass();
  bodies_.push_back(record.get());
  PhysicsBody& ref = *record;
  records_.emplace(&object, std::move(record));
  movableStale_ = true;
  object.setWatcher(&ref);
  MarkMoving(ref);
  return ref;
}

void Physics2DModule::DestroyRecord(PhysicsBody& record) {
  Hold hold(*this);
  BeforeWorldChange();
  record.WakeTouching();
  // Ends every contact of the body: exits and leaves are queued by EndContact.
  world_->DestroyBody(record.body);
  record.body = nullptr;
  for (Collider2D* c : record.colliders) {
    c->fixtures_.clear();
    c->attached_ = false;
    c->body_ = nullptr;
    c->rigidbody_ = nullptr;
    RetireSlot(*c);
  }
  if (record.rigidbody) record.rigidbody->body_ = nullptr;
  record.owner.transform().hasRenderPose = false;
  if (record.owner.watcher() == &record) record.owner.setWatcher(nullptr);
  // After the body's ends, which may have listed it.
  if (record.moving) std::erase(moving_, &record);
  if (record.changed) std::erase(changed_, &record);
  PhysicsBody* last = bodies_.back();
  bodies_[record.index] = last;
  last->index = record.index;
  bodies_.pop_back();
  movableStale_ = true;
  records_.erase(&record.owner); // frees the record
}

void Physics2DModule::RegisterCollider(Collider2D& collider) {
  if (collider.body_) return;
  PhysicsBody& record = BodyFor(collider.gameObject());
  collider.body_ = &record;
  collider.rigidbody_ = record.rigidbody;
  record.colliders.push_back(&collider);
  AllocateSlot(collider);
}

void Physics2DModule::AttachCollider(Collider2D& collider) {
  Hold hold(*this);
  RegisterCollider(collider);
  if (collider.attached_) return;
  PhysicsBody& record = *collider.body_;
  b2FixtureDef def;
  def.friction = collider.sharedMaterial_.friction;
  def.restitution = collider.sharedMaterial_.bounciness;
  def.density = collider.density_;
  def.isSensor = collider.isTrigger_;
  def.userData.pointer = reinterpret_cast<uintptr_t>(&collider);
  collider.CreateShapes(*record.body, def, record.scale);
  if (collider.fixtures_.size() > 1)
    for (b2Fixture* f : collider.fixtures_) f->GetUserData().pointer |= glue::kMultiFixtureTag;
  collider.attached_ = true;
  collider.appliedMaterial_ = collider.sharedMaterial_;
  collider.appliedDensity_ = collider.density_;
  collider.RememberGeometryFields();
  record.ApplyMass();
  record.UpdateExtent();
  record.WakeOverlapping();
}

void Physics2DModule::DetachCollider(Collider2D& collider) {
  Hold hold(*this);
  if (!collider.attached_) return;
  PhysicsBody& record = *collider.body_;
  BeforeWorldChange();
  record.WakeTouching();
  for (b2Fixture* f : collider.fixtures_) record.body->DestroyFixture(f);
  collider.fixtures_.clear();
  collider.attached_ = false;
  record.ApplyMass();
  record.UpdateExtent();
  Wake(record);
}

void Physics2DModule::UnregisterCollider(Collider2D& collider) {
  Hold hold(*this);
  PhysicsBody* record = collider.body_;
  if (!record) return;
  DetachCollider(collider);
  std::erase(record->colliders, &collider);
  collider.body_ = nullptr;
  collider.rigidbody_ = nullptr;
  RetireSlot(collider);
  if (record->colliders.empty() && !record->rigidbody) DestroyRecord(*record);
}

void Physics2DModule::RebuildCollider(Collider2D& collider) {
  Hold hold(*this);
  if (!collider.attached_) return;
  DetachCollider(collider);
  AttachCollider(collider);
}

void Physics2DModule::ReshapeCollider(Collider2D& collider) {
  Hold hold(*this);
  if (!collider.attached_) return;
  PhysicsBody& record = *collider.body_;
  BeforeWorldChange();
  if (!collider.UpdateShapes(record.scale)) {
    RebuildCollider(collider);
    return;
  }
  collider.RememberGeometryFields();
  // Refreshes the broad-phase boxes of the reshaped fixtures.
  record.body->SetTransform(record.body->GetPosition(), record.body->GetAngle());
  record.ApplyMass();
  record.UpdateExtent();
  record.WakeTouching();
  record.WakeOverlapping();
}

void Physics2DModule::SyncColliderFields(Collider2D& collider) {
  PhysicsBody& record = *collider.body_;
  const PhysicsMaterial2D& material = collider.sharedMaterial_;
  if (material != collider.appliedMaterial_) {
    collider.appliedMaterial_ = material;
    for (b2Fixture* f : collider.fixtures_) {
      f->SetFriction(material.friction);
      f->SetRestitution(material.bounciness);
    }
    // Live contacts keep the mix they were made with.
    for (b2ContactEdge* e = record.body->GetContactList(); e; e = e->next) {
      e->contact->ResetFriction();
      e->contact->ResetRestitution();
    }
  }
  if (collider.density_ != collider.appliedDensity_) {
    collider.appliedDensity_ = collider.density_;
    for (b2Fixture* f : collider.fixtures_) f->SetDensity(collider.density_);
    record.ApplyMass();
  }
  if (collider.GeometryFieldsChanged()) ReshapeCollider(collider);
}

void Physics2DModule::RegisterRigidbody(Rigidbody2D& rigidbody) {
  Hold hold(*this);
  PhysicsBody& record = BodyFor(rigidbody.gameObject());
  if (record.rigidbody && record.rigidbody != &rigidbody)
    throw std::runtime_error("'" + rigidbody.gameObject().name +
                             "' already has a Rigidbody2D; the second one is ignored");
  if (record.rigidbody == &rigidbody) return; // bound when its body was made
  record.SetRigidbody(&rigidbody);
  ++bodiesVersion_;
  rigidbody.body_ = &record;
  b2Body* body = record.body;
  body->SetLinearVelocity(glue::ToB2(rigidbody.velocity_));
  body->SetAngularVelocity(rigidbody.angularVelocity_ * glue::kDegToRad);
  body->SetGravityScale(rigidbody.gravityScale_);
  body->SetLinearDamping(rigidbody.linearDrag_);
  body->SetAngularDamping(rigidbody.angularDrag_);
  MarkMoving(record);
  ApplyBodyType(record);
  record.ApplyMass();
  SetSimulated(rigidbody, rigidbody.enabled());
}

void Physics2DModule::UnregisterRigidbody(Rigidbody2D& rigidbody) {
  Hold hold(*this);
  PhysicsBody* record = rigidbody.body_;
  if (!record || record->rigidbody != &rigidbody) return;
  rigidbody.body_ = nullptr;
  record->SetRigidbody(nullptr);
  ++bodiesVersion_;
  if (record->colliders.empty()) {
    DestroyRecord(*record);
    return;
  }
  // The colliders stay as a static body.
  ApplyBodyType(*record);
  if (!record->body->IsEnabled()) {
    BeforeWorldChange();
    record->body->SetEnabled(true);
    record->WakeOverlapping();
  }
}

void Physics2DModule::SetSimulated(Rigidbody2D& rigidbody, bool simulated) {
  Hold hold(*this);
  PhysicsBody* record = rigidbody.body_;
  if (!record || record->rigidbody != &rigidbody || record->body->IsEnabled() == simulated) return;
  BeforeWorldChange();
  record->renderSettled = false;
  MarkMoving(*record); // drawn anew either way
  if (!simulated) record->WakeTouching();
  record->body->SetEnabled(simulated);
  if (simulated) {
    record->WakeOverlapping();
    record->renderSettled = false;
    record->previousPosition = record->writtenPosition;
    record->previousRotation = record->writtenRotation;
  }
}

void Physics2DModule::ApplyBodyType(PhysicsBody& record) {
  Hold hold(*this);
  const b2BodyType type = record.rigidbody ? glue::ToB2(record.rigidbody->type_) : b2_staticBody;
  b2Body* body = record.body;
  if (body->GetType() == type) return;
  BeforeWorldChange();
  record.WakeTouching();
  body->SetType(type); // ends the body's contacts; they begin again at the next step
  movableStale_ = true;
  MarkMoving(record);  // awake in its new type
  record.ApplyMass();
  record.WakeOverlapping();
  record.previousPosition = record.writtenPosition;
  record.previousRotation = record.writtenRotation;
  record.renderSettled = false;
  if (type != b2_dynamicBody) record.owner.transform().hasRenderPose = false;
}

void Physics2DModule::OnComponentRemoved(Component& component) {
  Hold hold(*this);
  auto it = records_.find(&component.gameObject());
  if (it == records_.end()) return;
  PhysicsBody& record = *it->second;
  record.receiversStale = true;
  ++bodiesVersion_;
  if (component.gameObject().IsDestroyed()) {
    // The first of a dying object's components to go takes the whole body with it, so the
    // leaves reach the other side while this object's components are all still readable.
    DestroyRecord(record);
    return;
  }
  if (auto* collider = dynamic_cast<Collider2D*>(&component))
    UnregisterCollider(*collider);
  else if (auto* rb = dynamic_cast<Rigidbody2D*>(&component))
    UnregisterRigidbody(*rb);
}

} // namespace platform

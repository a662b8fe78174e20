#include "platform/physics2d/Physics2DModule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/Collision2D.h"
#include "platform/physics2d/Physics2D.h"
#include "platform/physics2d/PhysicsBody.h"
#include "platform/physics2d/Rigidbody2D.h"

namespace platform {
namespace {

// An index of `items` to reuse: one from the free list if it holds any, else a new item's.
template <class T> uint32_t TakeIndex(std::vector<T>& items, std::vector<uint32_t>& free) {
  if (!free.empty()) {
    const uint32_t index = free.back();
    free.pop_back();
    return index;
  }
  items.emplace_back();
  return static_cast<uint32_t>(items.size() - 1);
}

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

b2Vec2 ToB2(Vector2 v) { return {v.x, v.y}; }
Vector2 FromB2(b2Vec2 v) { return {v.x, v.y}; }

// Fixture user data: the collider, with bit 0 set when the collider has several fixtures (so
// that the per-contact work needs no look at the collider itself).
constexpr uintptr_t kMultiFixtureTag = 1;

Collider2D* ColliderOf(b2Fixture* fixture) {
  return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer & ~kMultiFixtureTag);
}
bool IsMultiFixture(b2Fixture* fixture) {
  return (fixture->GetUserData().pointer & kMultiFixtureTag) != 0;
}

b2BodyType ToB2(RigidbodyType2D type) {
  switch (type) {
  case RigidbodyType2D::Dynamic:
    return b2_dynamicBody;
  case RigidbodyType2D::Kinematic:
    return b2_kinematicBody;
  case RigidbodyType2D::Static:
    break;
  }
  return b2_staticBody;
}

int LayerIndex(int layer) { return layer >= 0 && layer < 32 ? layer : 0; }

bool InMask(int layerMask, int layer) {
  return (static_cast<unsigned>(layerMask) & (1u << LayerIndex(layer))) != 0;
}

class PointQuery : public b2QueryCallback {
public:
  PointQuery(b2Vec2 point, int mask) : point_(point), mask_(mask) {}
  bool ReportFixture(b2Fixture* fixture) override {
    if (fixture->IsSensor() && !Physics2D::queriesHitTriggers) return true;
    Collider2D* collider = ColliderOf(fixture);
    if (!InMask(mask_, collider->gameObject().layer) || !fixture->TestPoint(point_)) return true;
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
    if (fixture->IsSensor() && !Physics2D::queriesHitTriggers) return -1;
    Collider2D* collider = ColliderOf(fixture);
    if (!InMask(mask_, collider->gameObject().layer)) return -1;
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

} // namespace

// ---- module ----

Physics2DModule::Hold::Hold(Physics2DModule& module) : module_(module) { ++module_.holds_; }

Physics2DModule::Hold::~Hold() {
  if (--module_.holds_ == 0) module_.Flush();
}

Physics2DModule::Physics2DModule() {
  world_ = std::make_unique<b2World>(ToB2(Physics2D::gravity()));
  world_->SetContactListener(this);
  world_->SetContactFilter(this);
}

Physics2DModule::~Physics2DModule() {
  // Components outliving the module (never the case inside an engine) must not reach it.
  for (auto& [object, record] : records_) {
    for (Collider2D* c : record->colliders) {
      c->body_ = nullptr;
      c->attached_ = false;
      c->fixtures_.clear();
    }
    if (record->rigidbody) record->rigidbody->body_ = nullptr;
  }
  world_->SetContactListener(nullptr);
  world_->SetContactFilter(nullptr);
}

Physics2DModule* Physics2DModule::Find() {
  Engine* engine = Engine::TryCurrent();
  return engine ? engine->GetModule<Physics2DModule>() : nullptr;
}

Physics2DModule& Physics2DModule::Require() {
  if (Physics2DModule* m = Find()) return *m;
  throw std::runtime_error(
      "No Physics2DModule in the engine: add it with AddModule<platform::Physics2DModule>()");
}

void Physics2DModule::OnShutdown() { shuttingDown_ = true; }

// ---- frame ----

void Physics2DModule::UpdateBullet(b2Body& body, float extent, float dt) {
  const float reach = kBulletMotion * extent / dt;
  const bool fast = body.GetLinearVelocity().LengthSquared() > reach * reach;
  if (fast != body.IsBullet()) body.SetBullet(fast);
}

void Physics2DModule::FixedStep(float dt) {
  SyncBodies(dt);
  ++stepIndex_;
  inStep_ = true;
  StepWorld(dt);
  inStep_ = false;
  WriteBackPoses();
  if (stayOrderStale_) OrderStays();
  staysPending_ = true;
  staysSnapshot_ = false;
  stayCursor_ = 0;
  ++stayRound_;
  Flush();
}

// Sub-steps share the step's callbacks: contacts that begin and end within it are collected as
// in one longer step.
void Physics2DModule::StepWorld(float dt) {
  const float part = dt / static_cast<float>(solver_.subSteps);
  for (int i = 0; i < solver_.subSteps; ++i) {
    world_->Step(part, solver_.velocityIterations, solver_.positionIterations);
    ApplyRollingResistance(*world_, solver_.rollingResistance, part);
  }
}

void Physics2DModule::SetSolver(PhysicsSolver solver) {
  solver.velocityIterations = std::max(solver.velocityIterations, 1);
  solver.positionIterations = std::max(solver.positionIterations, 1);
  solver.subSteps = std::max(solver.subSteps, 1);
  solver.rollingResistance = std::max(solver.rollingResistance, 0.0f);
  solver_ = solver;
}

void Physics2DModule::SyncTransforms() { SyncBodies(0); }

void Physics2DModule::SyncBodies(float bulletDt) {
  Hold hold(*this);
  for (size_t i = 0; i < bodies_.size(); ++i) {
    PhysicsBody& record = *bodies_[i];
    const Transform& t = record.owner.transform();
    // Components added since the last step receive callbacks from this one on.
    if (record.owner.components().size() != record.receiversFor) {
      record.receiversStale = true;
      ++bodiesVersion_;
    }
    if (int layer = LayerIndex(record.owner.layer); layer != record.layer) {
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
      const Vector3 s = t.lossyScale();
      if (s.x != record.scale.x || s.y != record.scale.y) {
        record.scale = {s.x, s.y};
        for (Collider2D* c : record.colliders)
          if (c->attached_) ReshapeCollider(*c);
      }
    }
    for (Collider2D* c : record.colliders)
      if (c->attached_ && (c->sharedMaterial != c->appliedMaterial_ ||
                           c->density != c->appliedDensity_ || c->GeometryFieldsChanged()))
        SyncColliderFields(*c);
    // Whatever a later body's sync wakes here was asleep, so slow: not a bullet.
    if (bulletDt > 0 && record.body->IsAwake() && record.IsDynamic())
      UpdateBullet(*record.body, record.extent, bulletDt);
  }
}

void Physics2DModule::Teleport(PhysicsBody& record, Vector2 position, float degrees) {
  BeforeWorldChange();
  record.WakeTouching();
  record.body->SetTransform(ToB2(position), degrees * kDegToRad);
  record.writtenPosition = record.previousPosition = position;
  record.renderSettled = false;
  record.writtenRotation = record.previousRotation = degrees;
  record.WakeOverlapping();
}

void Physics2DModule::WriteBackPoses() {
  uint64_t allResting = 0;
  for (PhysicsBody* record : bodies_) {
    b2Body* body = record->body;
    if (!body->IsAwake() && record->restingSince != PhysicsBody::kAwake) {
      // Resting since an earlier step: its poses are all written already.
      allResting = std::max(allResting, record->restingSince);
      continue;
    }
    if (body->GetType() == b2_staticBody) {
      record->restingSince = 0;
      continue;
    }
    if (!body->IsEnabled()) continue;
    record->previousPosition = record->writtenPosition;
    record->previousRotation = record->writtenRotation;
    if (!body->IsAwake()) {
      record->restingSince = allResting = stepIndex_;
      continue;
    }
    record->restingSince = allResting = PhysicsBody::kAwake;
    Transform& t = record->owner.transform();
    // A move from code since the sync wins; the next sync teleports the body there.
    if (t.changeStamp() != record->stamp) continue;
    record->writtenPosition = FromB2(body->GetPosition());
    record->writtenRotation = body->GetAngle() * kRadToDeg;
    t.SetPoseFromPhysics(record->writtenPosition, record->writtenRotation);
  }
  allRestingSince_ = allResting;
}

void Physics2DModule::AfterFixedSteps(float alpha) {
  for (PhysicsBody* record : bodies_) {
    b2Body* body = record->body;
    // A sleeping body stands still: its pose, once written, stays right (Draw unsettles it when
    // code moves it, a change of type or simulation when it stops being drawn so).
    if (record->renderSettled && !body->IsAwake()) continue;
    Transform& t = record->owner.transform();
    if (body->GetType() == b2_dynamicBody && body->IsEnabled()) {
      t.hasRenderPose = true;
      t.renderPosition = Lerp(record->previousPosition, record->writtenPosition, alpha);
      t.renderRotation = Lerp(record->previousRotation, record->writtenRotation, alpha);
      record->renderSettled = !body->IsAwake();
    } else {
      t.hasRenderPose = false;
    }
  }
}

void Physics2DModule::Draw() {
  // An object moved by code after the steps is drawn where the code put it.
  for (PhysicsBody* record : bodies_) {
    Transform& t = record->owner.transform();
    if (!t.hasRenderPose || t.changeStamp() == record->stamp) continue;
    const Vector3 p = t.position();
    if (p.x != record->writtenPosition.x || p.y != record->writtenPosition.y ||
        t.rotation() != record->writtenRotation) {
      t.hasRenderPose = false;
      record->renderSettled = false;
    }
  }
}

// ---- bodies and components ----

PhysicsBody& Physics2DModule::BodyFor(GameObject& object) {
  if (auto it = records_.find(&object); it != records_.end()) return *it->second;
  auto record = std::make_unique<PhysicsBody>(*this, object);
  const Transform& t = object.transform();
  const Vector3 p = t.position();
  const Vector3 s = t.lossyScale();
  Rigidbody2D* rb = object.GetComponent<Rigidbody2D>();

  b2BodyDef def;
  def.position = {p.x, p.y};
  def.angle = t.rotation() * kDegToRad;
  def.type = rb ? ToB2(rb->type_) : b2_staticBody;
  if (rb) {
    def.linearVelocity = ToB2(rb->velocity_);
    def.angularVelocity = rb->angularVelocity_ * kDegToRad;
    def.gravityScale = rb->gravityScale_;
    def.linearDamping = rb->linearDrag_;
    def.angularDamping = rb->angularDrag_;
    def.enabled = rb->enabled();
  }
  def.userData.pointer = reinterpret_cast<uintptr_t>(record.get());
  record->body = world_->CreateBody(&def);
  record->SetRigidbody(rb);
  if (rb) rb->body_ = record.get();
  record->layer = LayerIndex(object.layer);
  record->scale = {s.x, s.y};
  record->stamp = t.changeStamp();
  record->writtenPosition = record->previousPosition = p.xy();
  record->writtenRotation = record->previousRotation = t.rotation();
  record->index = bodies_.size();
  record->ApplyMass();
  bodies_.push_back(record.get());
  PhysicsBody& ref = *record;
  records_.emplace(&object, std::move(record));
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
  PhysicsBody* last = bodies_.back();
  bodies_[record.index] = last;
  last->index = record.index;
  bodies_.pop_back();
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
  def.friction = collider.sharedMaterial.friction;
  def.restitution = collider.sharedMaterial.bounciness;
  def.density = collider.density;
  def.isSensor = collider.isTrigger_;
  def.userData.pointer = reinterpret_cast<uintptr_t>(&collider);
  collider.CreateShapes(*record.body, def, record.scale);
  if (collider.fixtures_.size() > 1)
    for (b2Fixture* f : collider.fixtures_) f->GetUserData().pointer |= kMultiFixtureTag;
  collider.attached_ = true;
  collider.appliedMaterial_ = collider.sharedMaterial;
  collider.appliedDensity_ = collider.density;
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
  record.body->SetAwake(true);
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
  if (collider.sharedMaterial != collider.appliedMaterial_) {
    collider.appliedMaterial_ = collider.sharedMaterial;
    for (b2Fixture* f : collider.fixtures_) {
      f->SetFriction(collider.sharedMaterial.friction);
      f->SetRestitution(collider.sharedMaterial.bounciness);
    }
    // Live contacts keep the mix they were made with.
    for (b2ContactEdge* e = record.body->GetContactList(); e; e = e->next) {
      e->contact->ResetFriction();
      e->contact->ResetRestitution();
    }
  }
  if (collider.density != collider.appliedDensity_) {
    collider.appliedDensity_ = collider.density;
    for (b2Fixture* f : collider.fixtures_) f->SetDensity(collider.density);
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
  body->SetLinearVelocity(ToB2(rigidbody.velocity_));
  body->SetAngularVelocity(rigidbody.angularVelocity_ * kDegToRad);
  body->SetGravityScale(rigidbody.gravityScale_);
  body->SetLinearDamping(rigidbody.linearDrag_);
  body->SetAngularDamping(rigidbody.angularDrag_);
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
  const b2BodyType type = record.rigidbody ? ToB2(record.rigidbody->type_) : b2_staticBody;
  b2Body* body = record.body;
  if (body->GetType() == type) return;
  BeforeWorldChange();
  record.WakeTouching();
  body->SetType(type); // ends the body's contacts; they begin again at the next step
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

// ---- world settings and queries ----

void Physics2DModule::SetGravity(Vector2 gravity) {
  world_->SetGravity(ToB2(gravity));
  for (PhysicsBody* record : bodies_)
    if (record->IsDynamic()) record->body->SetAwake(true);
}

void Physics2DModule::RefreshLayerFilters() {
  for (PhysicsBody* record : bodies_) {
    for (b2Fixture* f = record->body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    record->WakeOverlapping();
  }
}

Collider2D* Physics2DModule::OverlapPoint(Vector2 point, int layerMask) {
  SyncTransforms();
  const b2Vec2 p = ToB2(point);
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
  if (!(distance > 0) || length == 0) return hit;
  const float reach = std::min(distance, 1e6f);
  const Vector2 end = origin + direction * (reach / length);
  RayQuery query(layerMask);
  world_->RayCast(&query, ToB2(origin), ToB2(end));
  hit = query.hit;
  if (hit.collider) hit.distance = hit.fraction * reach;
  return hit;
}

// ---- contacts ----

uint64_t Physics2DModule::PairKey(const Collider2D& a, const Collider2D& b) {
  const uint64_t x = std::min(a.slot_, b.slot_);
  const uint64_t y = std::max(a.slot_, b.slot_);
  return (x << 32) | y;
}

Physics2DModule::Handle Physics2DModule::HandleOf(const Collider2D& collider) {
  return {collider.slot_, collider.generation_};
}

bool Physics2DModule::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  const PhysicsBody* a = ColliderOf(fixtureA)->body_;
  const PhysicsBody* b = ColliderOf(fixtureB)->body_;
  return Physics2D::LayersCollide(a->layer, b->layer);
}

Physics2DModule::ContactEvent& Physics2DModule::Queue(EventKind kind, Collider2D& a,
                                                      Collider2D& b) {
  ContactEvent& event = queue_.emplace_back();
  event.kind = kind;
  event.a = HandleOf(a);
  event.b = HandleOf(b);
  event.colliderA = &a;
  event.colliderB = &b;
  return event;
}

namespace {
void AddContact(b2Contact* contact, bool flip, uint8_t& refs, b2Contact** contacts, bool* flips,
                uint8_t& pointCount) {
  const int n = contact->GetManifold()->pointCount;
  if (n == 0 || refs == 2) return;
  contacts[refs] = contact;
  flips[refs] = flip;
  ++refs;
  pointCount = static_cast<uint8_t>(std::min(4, pointCount + n));
}
} // namespace

uint32_t Physics2DModule::AddTouch(Collider2D& a, Collider2D& b, b2Contact* contact,
                                   PairState* pair) {
  // Slots free only outside the step's begins, so no delivery is walking this one.
  const uint32_t index = TakeIndex(touches_, freeTouches_);
  Touch& touch = touches_[index];
  touch = Touch{};
  touch.a = &a;
  touch.b = &b;
  touch.bodyA = a.body_;
  touch.bodyB = b.body_;
  touch.contact = contact;
  touch.pair = pair;
  touch.enterStep = stepIndex_;
  touch.live = true;
  stayOrderStale_ = true;
  return index;
}

void Physics2DModule::EndTouch(uint32_t index) {
  Touch& touch = touches_[index];
  touch.live = false;
  touch.contact = nullptr;
  touch.pair = nullptr;
  freeTouches_.push_back(index);
  stayOrderStale_ = true;
}

void Physics2DModule::OrderStays() {
  // Stays go out in the order of Box2D's contact list, which only begins and ends change (the
  // game's merges depend on which touching pair is heard first).
  stayOrder_.clear();
  ++orderMark_;
  for (b2Contact* contact = world_->GetContactList(); contact; contact = contact->GetNext()) {
    if (!contact->IsTouching()) continue;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (fa->IsSensor() || fb->IsSensor()) continue;
    if (!IsMultiFixture(fa) && !IsMultiFixture(fb)) {
      if (auto it = touchOf_.find(contact); it != touchOf_.end()) stayOrder_.push_back(it->second);
      continue;
    }
    Collider2D* a = ColliderOf(fa);
    auto it = pairs_.find(PairKey(*a, *ColliderOf(fb)));
    if (it == pairs_.end() || it->second.sensor) continue;
    PairState& pair = it->second;
    Touch& touch = touches_[pair.touch];
    if (touch.orderMark != orderMark_) {
      // The pair's first contact in the list: its points come first too.
      touch.orderMark = orderMark_;
      stayOrder_.push_back(pair.touch);
      pair.contacts.clear();
    }
    pair.contacts.emplace_back(contact, touch.a != a);
  }
  stayOrderStale_ = false;
}

void Physics2DModule::BeginContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* a = ColliderOf(fa);
  Collider2D* b = ColliderOf(fb);
  const bool sensor = fa->IsSensor() || fb->IsSensor();
  if (IsMultiFixture(fa) || IsMultiFixture(fb)) {
    PairState& pair = pairs_[PairKey(*a, *b)];
    if (pair.touching++ > 0) {
      // Another segment of a pair already touching: its points join the pair's.
      if (!pair.sensor) pair.contacts.emplace_back(contact, touches_[pair.touch].a != a);
      return;
    }
    pair.sensor = sensor;
    if (!sensor) {
      pair.contacts.emplace_back(contact, false);
      pair.touch = AddTouch(*a, *b, nullptr, &pair);
    }
  } else if (!sensor) {
    touchOf_.emplace(contact, AddTouch(*a, *b, contact, nullptr));
  }
  ContactEvent& event = Queue(sensor ? EventKind::TriggerEnter : EventKind::CollisionEnter, *a, *b);
  if (!sensor)
    AddContact(contact, false, event.contactRefs, event.contacts, event.flip, event.pointCount);
}

void Physics2DModule::EndContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* a = ColliderOf(fa);
  Collider2D* b = ColliderOf(fb);
  bool sensor = fa->IsSensor() || fb->IsSensor();
  if (IsMultiFixture(fa) || IsMultiFixture(fb)) {
    auto it = pairs_.find(PairKey(*a, *b));
    if (it == pairs_.end()) return;
    PairState& pair = it->second;
    std::erase_if(pair.contacts, [contact](const auto& c) { return c.first == contact; });
    if (--pair.touching > 0) return;
    sensor = pair.sensor;
    if (!sensor) EndTouch(pair.touch);
    pairs_.erase(it);
  } else if (!sensor) {
    if (auto it = touchOf_.find(contact); it != touchOf_.end()) {
      EndTouch(it->second);
      touchOf_.erase(it);
    }
  }
  Queue(sensor ? EventKind::TriggerExit : EventKind::CollisionExit, *a, *b);
}

void Physics2DModule::Gather(const Touch& touch, ContactEvent& out) {
  if (touch.contact) {
    AddContact(touch.contact, false, out.contactRefs, out.contacts, out.flip, out.pointCount);
    return;
  }
  for (const auto& [contact, flip] : touch.pair->contacts)
    AddContact(contact, flip, out.contactRefs, out.contacts, out.flip, out.pointCount);
}

Physics2DModule::Points& Physics2DModule::TouchPoints(Touch& touch) {
  if (touch.pointsRound != stayRound_) {
    ContactEvent event{};
    // A pair ends only through a change that reads the points of the stays due first; an ended
    // pair read anyway has none left.
    if (touch.live) Gather(touch, event);
    ReadPoints(event);
    if (event.points < 0) {
      points_.emplace_back();
      event.points = static_cast<int32_t>(points_.size() - 1);
    }
    touch.points = event.points;
    touch.pointsRound = stayRound_;
  }
  return points_[static_cast<size_t>(touch.points)];
}

void Physics2DModule::ReadPoints(ContactEvent& event) {
  if (event.contactRefs == 0) return;
  Points& points = points_.emplace_back();
  event.points = static_cast<int32_t>(points_.size() - 1);
  int count = 0;
  for (int c = 0; c < event.contactRefs; ++c) {
    b2Contact* contact = event.contacts[c];
    const int n = contact->GetManifold()->pointCount;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // Box2D's normal points from the contact's A to its B; a sees it from b, and b from a.
    const b2Vec2 towardB = event.flip[c] ? -manifold.normal : manifold.normal;
    for (int i = 0; i < n && count < Collision2D::kMaxContacts; ++i, ++count) {
      const ContactPoint2D p{FromB2(manifold.points[i]), FromB2(-towardB), manifold.separations[i]};
      points[0][static_cast<size_t>(count)] = p;
      points[1][static_cast<size_t>(count)] = {p.point, FromB2(towardB), p.separation};
    }
    event.contacts[c] = nullptr;
  }
  // A pair that parted later in the same step has fewer points left than it was counted with.
  for (int i = count; i < event.pointCount; ++i)
    points[0][static_cast<size_t>(i)] = points[1][static_cast<size_t>(i)] = {};
  event.contactRefs = 0;
}

void Physics2DModule::BeforeWorldChange() {
  ++epoch_;
  // Pending callbacks still refer to Box2D contacts that this change may end: read them now.
  if (dispatching_)
    for (size_t i = batchCursor_; i < batch_.size(); ++i) ReadPoints(batch_[i]);
  for (ContactEvent& event : queue_) ReadPoints(event);
  if ((staysPending_ || deliveringStays_) && !staysSnapshot_) {
    // No pair begins outside the step, so one pass covers every stay still to come.
    staysSnapshot_ = true;
    for (size_t at = stayCursor_; at < stayOrder_.size(); ++at) {
      Touch& touch = touches_[stayOrder_[at]];
      if (touch.live && touch.enterStep != stepIndex_) TouchPoints(touch);
    }
  }
}

const ContactPoint2D& Physics2DModule::ContactOf(const Collision2D& collision, int index) {
  const size_t side = collision.selfIsB_ ? 1 : 0;
  if (collision.stay_)
    return TouchPoints(touches_[collision.event_])[side][static_cast<size_t>(index)];
  ContactEvent& event = batch_[collision.event_];
  ReadPoints(event);
  return points_[static_cast<size_t>(event.points)][side][static_cast<size_t>(index)];
}

// ---- delivery ----

void Physics2DModule::Flush() {
  if (shuttingDown_) {
    // The engine is going away: nobody is left to tell.
    queue_.clear();
    points_.clear();
    staysPending_ = false;
    ReleaseRetiredSlots();
    return;
  }
  if (dispatching_ || holds_ > 0 || inStep_) return; // the running loop delivers them
  Dispatch();
}

void Physics2DModule::Dispatch() {
  struct Reset {
    Physics2DModule& m;
    ~Reset() { m.dispatching_ = m.deliveringStays_ = false; }
  } reset{*this};
  dispatching_ = true;
  // The step's begins and ends, then its stays; callbacks may queue more (exits of what they
  // removed): deliver until none is left.
  while (!queue_.empty() || staysPending_) {
    std::swap(queue_, batch_);
    batchEpoch_ = epoch_;
    for (batchCursor_ = 0; batchCursor_ < batch_.size(); ++batchCursor_)
      Deliver(batch_[batchCursor_]);
    batch_.clear();
    if (staysPending_) {
      staysPending_ = false;
      DeliverStays();
    }
  }
  points_.clear();
  dispatching_ = false;
  ReleaseRetiredSlots();
}

void Physics2DModule::DeliverStays() {
  deliveringStays_ = true;
  batchEpoch_ = epoch_;
  const uint64_t step = stepIndex_;
  const uint64_t epoch = epoch_;
  // The common case of one receiver, while nothing has changed: no list to walk.
  auto send = [this](Collider2D& self, uint32_t receivers, Component* first, PhysicsBody* body,
                     const Collision2D& collision) {
    if (receivers > 1) return SendStays(self, *body, collision);
    if (receivers == 0 || !first->enabled() || first->IsDestroyed()) return;
    Engine::Guard(*first, "OnCollisionStay2D", [&] { first->OnCollisionStay2D(collision); });
  };
  // Callbacks may end records but never add one (pairs begin only in the step).
  for (uint32_t at = 0; at < stayOrder_.size(); ++at) {
    const uint32_t i = stayOrder_[at];
    Touch& touch = touches_[i];
    if (!touch.live || touch.enterStep == step) continue;
    stayCursor_ = at;
    if (epoch_ != epoch) {
      DeliverStay(i); // a callback changed the world: every side checked
      continue;
    }
    if (touch.version != bodiesVersion_) ReadBodies(touch);
    // Dynamic bodies rest since step 1 at the earliest, so a count never read is refreshed.
    if (touch.countStep < allRestingSince_ &&
        touch.countStep < std::max(touch.bodyA->restingSince, touch.bodyB->restingSince))
      CountPoints(touch);
    Collision2D collision;
    collision.collider = touch.b;
    collision.otherCollider = touch.a;
    collision.rigidbody = touch.rigidbodyB;
    collision.otherRigidbody = touch.rigidbodyA;
    collision.contactCount = touch.count;
    collision.module_ = this;
    collision.event_ = i;
    collision.stay_ = true;
    Collider2D& a = *touch.a;
    Collider2D& b = *touch.b;
    send(a, touch.receiversA, touch.receiverA, touch.bodyA, collision);
    // A change may have ended the pair or freed either body.
    if (epoch_ != epoch && (!touches_[i].live || !Participating(a) || !Participating(b))) continue;
    Touch& again = touches_[i];
    if (again.version != bodiesVersion_) ReadBodies(again);
    collision.collider = &a;
    collision.otherCollider = &b;
    collision.rigidbody = again.rigidbodyA;
    collision.otherRigidbody = again.rigidbodyB;
    collision.selfIsB_ = true;
    send(b, again.receiversB, again.receiverB, again.bodyB, collision);
  }
  deliveringStays_ = false;
  ++stayRound_;
}

void Physics2DModule::ReadBodies(Touch& touch) {
  const PhysicsBody::ReceiverList a = touch.bodyA->Receivers();
  const PhysicsBody::ReceiverList b = touch.bodyB->Receivers();
  touch.receiversA = static_cast<uint32_t>(a.count);
  touch.receiversB = static_cast<uint32_t>(b.count);
  touch.receiverA = a.count > 0 ? a.items[0] : nullptr;
  touch.receiverB = b.count > 0 ? b.items[0] : nullptr;
  touch.rigidbodyA = touch.bodyA->rigidbody;
  touch.rigidbodyB = touch.bodyB->rigidbody;
  touch.version = bodiesVersion_;
}

void Physics2DModule::CountPoints(Touch& touch) {
  // One of the bodies moved since the count was read: Box2D may have updated the manifolds.
  if (touch.contact) {
    touch.count = std::min(Collision2D::kMaxContacts, touch.contact->GetManifold()->pointCount);
  } else {
    ContactEvent event{};
    Gather(touch, event);
    touch.count = event.pointCount;
  }
  touch.countStep = stepIndex_;
}

void Physics2DModule::DeliverStay(uint32_t index) {
  Collider2D* a = touches_[index].a;
  Collider2D* b = touches_[index].b;
  // A live record has both colliders in the world; a callback may still have hidden or
  // destroyed an object without ending the contact yet.
  auto on = [&] { return touches_[index].live && Participating(*a) && Participating(*b); };
  if (!on()) return;
  Touch& touch = touches_[index];
  PhysicsBody* bodyA = touch.bodyA;
  PhysicsBody* bodyB = touch.bodyB;
  if (touch.countStep < std::max(bodyA->restingSince, bodyB->restingSince)) CountPoints(touch);
  Collision2D collision;
  collision.collider = b;
  collision.otherCollider = a;
  collision.rigidbody = bodyB->rigidbody;
  collision.otherRigidbody = bodyA->rigidbody;
  collision.contactCount = touch.count;
  collision.module_ = this;
  collision.event_ = index;
  collision.stay_ = true;
  SendCollision(*a, bodyA, collision, EventKind::CollisionStay);
  if (!on()) return;
  collision.collider = a;
  collision.otherCollider = b;
  collision.rigidbody = bodyA->rigidbody;
  collision.otherRigidbody = bodyB->rigidbody;
  collision.selfIsB_ = true;
  SendCollision(*b, bodyB, collision, EventKind::CollisionStay);
}

void Physics2DModule::SendStays(Collider2D& self, PhysicsBody& body, const Collision2D& collision) {
  if (body.Receivers().count > 0) SendCollision(self, &body, collision, EventKind::CollisionStay);
}

bool Physics2DModule::Participating(const Collider2D& c) {
  return !c.IsDestroyed() && !c.gameObject().IsDestroyed() && c.attached_ && c.body_ &&
         c.body_->body->IsEnabled();
}

void Physics2DModule::Deliver(const ContactEvent& event) {
  const bool exit = event.kind == EventKind::CollisionExit || event.kind == EventKind::TriggerExit;
  Collider2D* a;
  Collider2D* b;
  if (epoch_ == batchEpoch_ && !exit) {
    // Nothing changed since the step collected it: both sides are as they were then.
    a = event.colliderA;
    b = event.colliderB;
  } else {
    a = Resolve(event.a);
    b = Resolve(event.b);
    if (!a || !b) return;
    // Enter and stay need both sides still in the world; exits go to whoever is left.
    if (!exit && (!Participating(*a) || !Participating(*b))) return;
  }
  // Between the sides: the first side's callbacks may have removed either.
  auto stillOn = [&] {
    return exit || epoch_ == batchEpoch_ || (Participating(*a) && Participating(*b));
  };
  if (event.kind == EventKind::TriggerEnter || event.kind == EventKind::TriggerExit) {
    SendTrigger(*a, *b, !exit);
    if (stillOn()) SendTrigger(*b, *a, !exit);
    return;
  }
  Collision2D collision;
  collision.collider = b;
  collision.otherCollider = a;
  collision.rigidbody = b->rigidbody_;
  collision.otherRigidbody = a->rigidbody_;
  collision.contactCount = event.pointCount;
  collision.module_ = this;
  collision.event_ = batchCursor_;
  SendCollision(*a, a->body_, collision, event.kind);
  if (!stillOn()) return;
  collision.collider = a;
  collision.otherCollider = b;
  collision.rigidbody = a->rigidbody_;
  collision.otherRigidbody = b->rigidbody_;
  collision.selfIsB_ = true;
  SendCollision(*b, b->body_, collision, event.kind);
}

namespace {
// Calls `call` for each receiving component of the collider's object. The list is copied first:
// a callback may remove the body that holds it. Components stay in memory until the end of the
// frame, so a destroyed one is still safe to ask. While `unchanged` holds, nothing has hidden or
// destroyed an object since the step (any such change passes through the module).
template <class Gone, class Call>
void CallEach(Component* const* list, size_t count, Gone&& gone, Call&& call) {
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    if (!c->enabled() || c->IsDestroyed()) continue;
    call(*c);
    if (gone()) return;
  }
}

template <class Unchanged, class Call>
void ForEachReceiver(Collider2D& collider, PhysicsBody* record, Unchanged&& unchanged, Call&& call,
                     bool exitToHidden = false) {
  auto gone = [&] {
    if (unchanged()) return false;
    const GameObject& object = collider.gameObject();
    return object.IsDestroyed() || (!object.activeInHierarchy() && !exitToHidden);
  };
  if (gone()) return;
  std::vector<Component*> many;
  if (record) {
    const PhysicsBody::ReceiverList receivers = record->Receivers();
    if (receivers.count == 1) {
      // Nothing is left to walk after the call, whatever it changes.
      Component* c = receivers.items[0];
      if (c->enabled() && !c->IsDestroyed()) call(*c);
      return;
    }
    if (receivers.count <= PhysicsBody::kInlineReceivers) {
      Component* few[PhysicsBody::kInlineReceivers];
      std::copy_n(record->inlineReceivers, PhysicsBody::kInlineReceivers, few);
      CallEach(few, receivers.count, gone, call);
      return;
    }
    many.assign(receivers.items, receivers.items + receivers.count);
  } else {
    // A collider already out of the world (an exit after its removal): ask each component.
    for (const auto& c : collider.gameObject().components()) many.push_back(c.get());
  }
  CallEach(many.data(), many.size(), gone, call);
}
} // namespace

void Physics2DModule::SendCollision(Collider2D& self, PhysicsBody* record,
                                    const Collision2D& collision, EventKind kind) {
  // Enter and stay come from the step: while the world is as the step left it, their objects
  // are there. Exits may come from a removal and name a dying object.
  auto unchanged = [this, kind] {
    return kind != EventKind::CollisionExit && epoch_ == batchEpoch_;
  };
  switch (kind) {
  case EventKind::CollisionEnter:
    ForEachReceiver(self, record, unchanged, [&](Component& c) {
      Engine::Guard(c, "OnCollisionEnter2D", [&] { c.OnCollisionEnter2D(collision); });
    });
    break;
  case EventKind::CollisionStay:
    ForEachReceiver(self, record, unchanged, [&](Component& c) {
      Engine::Guard(c, "OnCollisionStay2D", [&] { c.OnCollisionStay2D(collision); });
    });
    break;
  default:
    ForEachReceiver(self, record, unchanged, [&](Component& c) {
      Engine::Guard(c, "OnCollisionExit2D", [&] { c.OnCollisionExit2D(collision); });
    });
    break;
  }
}

void Physics2DModule::SendTrigger(Collider2D& self, Collider2D& other, bool enter) {
  auto unchanged = [this, enter] { return enter && epoch_ == batchEpoch_; };
  // A leave also reaches a trigger that has just been hidden, so that it does not keep an entry
  // for something that may be gone when it shows again.
  ForEachReceiver(
      self, self.body_, unchanged,
      [&](Component& c) {
        if (enter)
          Engine::Guard(c, "OnTriggerEnter2D", [&] { c.OnTriggerEnter2D(other); });
        else
          Engine::Guard(c, "OnTriggerExit2D", [&] { c.OnTriggerExit2D(other); });
      },
      !enter);
}

// ---- collider handles ----

void Physics2DModule::AllocateSlot(Collider2D& collider) {
  const uint32_t index = TakeIndex(slots_, freeSlots_);
  slots_[index].collider = &collider;
  collider.slot_ = index;
  collider.generation_ = slots_[index].generation;
}

void Physics2DModule::RetireSlot(Collider2D& collider) {
  // Queued exits may still name the collider: its slot resolves until the queue is empty.
  retiredSlots_.push_back(collider.slot_);
}

void Physics2DModule::ReleaseRetiredSlots() {
  for (uint32_t index : retiredSlots_) {
    slots_[index].collider = nullptr;
    ++slots_[index].generation;
    freeSlots_.push_back(index);
  }
  retiredSlots_.clear();
}

Collider2D* Physics2DModule::Resolve(Handle handle) const {
  if (handle.slot >= slots_.size()) return nullptr;
  const Slot& slot = slots_[handle.slot];
  return slot.generation == handle.generation ? slot.collider : nullptr;
}

} // namespace platform

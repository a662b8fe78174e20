/*
 * Stores each setting in the component and passes it on to the Box2D body once there is one. Awake
 * registers with the module, and the other methods test body_ because they may run without a body.
 * Changes that must set a resting body going also go through the module, while drag is written to
 * the body alone.
 */
#include "platform/physics2d/Rigidbody2D.h"

#include <algorithm>

#include <box2d/box2d.h>

#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/PhysicsBody.h"

namespace platform {
namespace {
constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;
// Box2D replaces a mass of zero or less with 1, so tiny values are held just above zero.
constexpr float kMinMass = 1e-4f;
} // namespace

void Rigidbody2D::Awake() { Physics2DModule::Require().RegisterRigidbody(*this); }

void Rigidbody2D::OnEnable() {
  if (body_) body_->module.SetSimulated(*this, true);
}

void Rigidbody2D::OnDisable() {
  if (body_) body_->module.SetSimulated(*this, false);
}

void Rigidbody2D::setBodyType(RigidbodyType2D type) {
  if (type == type_) return;
  type_ = type;
  if (body_) body_->module.ApplyBodyType(*body_);
}

void Rigidbody2D::setKinematic(bool kinematic) {
  // False gives Dynamic whatever the type was before, so it also turns a Static body into a moving
  // one.
  setBodyType(kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
}

float Rigidbody2D::mass() const {
  // Box2D reports mass 0 for static and kinematic bodies, so those fall back to the stored value.
  if (useAutoMass_ && body_ && body_->IsDynamic()) return body_->body->GetMass();
  return mass_;
}

void Rigidbody2D::setMass(float mass) {
  mass_ = std::max(mass, kMinMass);
  if (body_) body_->ApplyMass();
}

void Rigidbody2D::setUseAutoMass(bool automatic) {
  useAutoMass_ = automatic;
  if (body_) body_->ApplyMass();
}

Vector2 Rigidbody2D::velocity() const {
  // The field holds only the last value set; gravity and contacts change the body's own velocity,
  // so that is read once it exists.
  if (!body_) return velocity_;
  const b2Vec2 v = body_->body->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vector2 velocity) {
  velocity_ = velocity;
  if (!body_) return;
  body_->body->SetLinearVelocity({velocity.x, velocity.y});
  body_->module.MarkMoving(*body_);
}

float Rigidbody2D::angularVelocity() const {
  if (!body_) return angularVelocity_;
  return body_->body->GetAngularVelocity() * kRadToDeg;
}

void Rigidbody2D::setAngularVelocity(float degreesPerSecond) {
  angularVelocity_ = degreesPerSecond;
  if (!body_) return;
  // Box2D works in radians: 180 degrees per second is written as about 3.14.
  body_->body->SetAngularVelocity(degreesPerSecond * kDegToRad);
  body_->module.MarkMoving(*body_);
}

void Rigidbody2D::setGravityScale(float scale) {
  gravityScale_ = scale;
  if (!body_) return;
  body_->body->SetGravityScale(scale);
  // Box2D does not wake a body when its gravity scale changes, so a sleeping one would stay
  // hanging.
  body_->module.Wake(*body_);
}

void Rigidbody2D::setLinearDrag(float drag) {
  linearDrag_ = drag;
  if (body_) body_->body->SetLinearDamping(drag);
}

void Rigidbody2D::setAngularDrag(float drag) {
  angularDrag_ = drag;
  if (body_) body_->body->SetAngularDamping(drag);
}

bool Rigidbody2D::IsSleeping() const { return body_ && !body_->body->IsAwake(); }

void Rigidbody2D::WakeUp() {
  if (body_) body_->module.Wake(*body_);
}

} // namespace platform

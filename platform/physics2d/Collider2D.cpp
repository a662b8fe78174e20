/*
 * Passes a collider's lifecycle and field changes to the physics module, reached through body_
 * while the collider has one. Material, density and offset changes are only marked for the next
 * step's sync; trigger and immediate geometry changes go to the module at once. Out of the world,
 * setters just store their value.
 */
#include "platform/physics2d/Collider2D.h"

#include "platform/engine/GameObject.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/PhysicsBody.h"
#include "platform/physics2d/Rigidbody2D.h"

namespace platform {

void Collider2D::Awake() { Physics2DModule::Require().RegisterCollider(*this); }

void Collider2D::OnEnable() { Physics2DModule::Require().AttachCollider(*this); }

void Collider2D::OnDisable() {
  if (body_) body_->module.DetachCollider(*this);
}

void Collider2D::setTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  // A pair changes kind only through an exit and a new enter.
  if (attached_) body_->module.RebuildCollider(*this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  // Without a body, rigidbody_ is not used and the object's own component is looked up instead.
  if (body_) return rigidbody_;
  return gameObject().GetComponent<Rigidbody2D>();
}

bool Collider2D::OverlapPoint(Vector2 worldPoint) const {
  if (!attached_) return false;
  body_->module.SyncTransforms();
  // Checked again because the sync runs module code that may have detached this collider, leaving
  // body_ unusable.
  if (!attached_ || !body_->body->IsEnabled()) return false;
  for (const b2Fixture* f : fixtures_)
    if (f->TestPoint({worldPoint.x, worldPoint.y})) return true;
  return false;
}

void Collider2D::setSharedMaterial(const PhysicsMaterial2D& material) {
  if (material == sharedMaterial_) return;
  sharedMaterial_ = material;
  FieldsChanged();
}

void Collider2D::setDensity(float density) {
  if (density == density_) return;
  density_ = density;
  FieldsChanged();
}

void Collider2D::setOffset(Vector2 offset) {
  if (offset == offset_) return;
  offset_ = offset;
  FieldsChanged();
}

void Collider2D::FieldsChanged() {
  // A collider out of the world takes its fields as they are when it enters it.
  if (!attached_) return;
  fieldsChanged_ = true;
  body_->module.MarkChanged(*body_);
}

void Collider2D::GeometryChanged() {
  if (attached_) body_->module.ReshapeCollider(*this);
}

} // namespace platform

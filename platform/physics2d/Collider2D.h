#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/physics2d/PhysicsMaterial2D.h"
#include "platform/physics2d/SlotTable.h"

class b2Body;
class b2Fixture;
struct b2FixtureDef;

namespace platform {

class PhysicsBody;
class Rigidbody2D;

// Base of the 2D colliders. A collider is in the world while it is enabled and its object is
// active; an object with colliders and no Rigidbody2D is a static body. Shapes are in the
// object's frame and follow its scale.
class Collider2D : public Component {
  // Read for every contact callback: kept at the front, near the object header.
  PhysicsBody* body_ = nullptr;
  Rigidbody2D* rigidbody_ = nullptr; // the body's, kept here for the contact callbacks

public:
  bool isTrigger() const { return isTrigger_; }
  void setTrigger(bool trigger);

  // A change takes effect at the next physics step.
  const PhysicsMaterial2D& sharedMaterial() const { return sharedMaterial_; }
  void setSharedMaterial(const PhysicsMaterial2D& material);
  float density() const { return density_; }
  void setDensity(float density);
  Vector2 offset() const { return offset_; }
  void setOffset(Vector2 offset);

  Rigidbody2D* attachedRigidbody() const;
  // Whether the collider, as it stands in the world now, contains the point.
  bool OverlapPoint(Vector2 worldPoint) const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Physics components only carry the callbacks; the components beside them receive them.
  void OnCollisionEnter2D(const Collision2D&) final {}
  void OnCollisionStay2D(const Collision2D&) final {}
  void OnCollisionExit2D(const Collision2D&) final {}
  void OnTriggerEnter2D(Collider2D&) final {}
  void OnTriggerExit2D(Collider2D&) final {}

protected:
  // Adds this collider's fixtures to the body for the object's scale.
  virtual void CreateShapes(b2Body& body, const b2FixtureDef& def, Vector2 scale) = 0;
  // Refits the live fixtures to the current geometry; false when they must be made anew.
  virtual bool UpdateShapes(Vector2 scale) = 0;
  virtual bool GeometryFieldsChanged() const { return offset_ != appliedOffset_; }
  virtual void RememberGeometryFields() { appliedOffset_ = offset_; }
  // Subclasses call this when a setter changed the geometry: the collider is reshaped now.
  void GeometryChanged();
  // Subclasses call this when a setter changed a field that the next step's sync applies.
  void FieldsChanged();

private:
  friend class Physics2DModule;
  friend class PhysicsBody;
  friend class ContactLedger;
  bool attached_ = false; // has its fixtures in the world
  bool isTrigger_ = false;
  bool fieldsChanged_ = false; // a setter changed what the next sync applies
  PhysicsMaterial2D sharedMaterial_;
  float density_ = 1;
  Vector2 offset_;
  PhysicsMaterial2D appliedMaterial_;
  float appliedDensity_ = 1;
  Vector2 appliedOffset_;
  SlotTable<Collider2D>::Handle handle_; // names it in queued callbacks

protected:
  std::vector<b2Fixture*> fixtures_;
};

} // namespace platform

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

  // Read before every physics step: a change takes effect at the next one.
  PhysicsMaterial2D sharedMaterial;
  float density = 1;
  Vector2 offset;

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
  virtual bool GeometryFieldsChanged() const { return offset != appliedOffset_; }
  virtual void RememberGeometryFields() { appliedOffset_ = offset; }
  // Subclasses call this when a setter changed the geometry.
  void GeometryChanged();

private:
  friend class Physics2DModule;
  friend class PhysicsBody;
  friend class ContactLedger;
  // Compared with the public fields before every step: kept beside them, in one cache line.
  bool attached_ = false; // has its fixtures in the world
  bool isTrigger_ = false;
  PhysicsMaterial2D appliedMaterial_;
  float appliedDensity_ = 1;
  Vector2 appliedOffset_;
  SlotTable<Collider2D>::Handle handle_; // names it in queued callbacks

protected:
  std::vector<b2Fixture*> fixtures_;
};

} // namespace platform

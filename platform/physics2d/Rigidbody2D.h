#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/physics2d/RigidbodyType2D.h"

namespace platform {

class PhysicsBody;

// Makes its object a moving body. Values set before the object wakes are applied when the body
// is made. While the component is disabled (or its object hidden) the body is out of the
// simulation. Removing it leaves the object's colliders as a static body.
class Rigidbody2D : public Component {
public:
  RigidbodyType2D bodyType() const { return type_; }
  void setBodyType(RigidbodyType2D type);
  bool isKinematic() const { return type_ == RigidbodyType2D::Kinematic; }
  void setKinematic(bool kinematic);

  // The body's mass, kept whatever the colliders' size, unless useAutoMass derives it from
  // their densities and areas.
  float mass() const;
  void setMass(float mass);
  bool useAutoMass() const { return useAutoMass_; }
  void setUseAutoMass(bool automatic);

  Vector2 velocity() const;
  void setVelocity(Vector2 velocity);
  float angularVelocity() const; // degrees per second
  void setAngularVelocity(float degreesPerSecond);
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float scale);
  float linearDrag() const { return linearDrag_; }
  void setLinearDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);

  bool IsSleeping() const;
  void WakeUp();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Physics components only carry the callbacks; the components beside them receive them.
  void OnCollisionEnter2D(const Collision2D&) final {}
  void OnCollisionStay2D(const Collision2D&) final {}
  void OnCollisionExit2D(const Collision2D&) final {}
  void OnTriggerEnter2D(Collider2D&) final {}
  void OnTriggerExit2D(Collider2D&) final {}

private:
  friend class Physics2DModule;
  friend class PhysicsBody;
  PhysicsBody* body_ = nullptr;
  RigidbodyType2D type_ = RigidbodyType2D::Dynamic;
  float mass_ = 1;
  bool useAutoMass_ = false;
  Vector2 velocity_;
  float angularVelocity_ = 0;
  float gravityScale_ = 1;
  float linearDrag_ = 0;
  float angularDrag_ = 0.05f;
};

} // namespace platform

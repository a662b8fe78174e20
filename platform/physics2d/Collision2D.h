#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/physics2d/ContactPoint2D.h"

namespace platform {

class Collider2D;
class GameObject;
class Physics2DModule;
class Rigidbody2D;

// What a collision callback receives: the other collider, this side's collider and the contact
// points of the pair at this step (none on exit). Meant for the callback: a copy kept past it
// reads no points once its pair has ended or its batch of callbacks is over.
class Collision2D {
public:
  static constexpr int kMaxContacts = 4;

  Collider2D* collider = nullptr;      // the other object's collider
  Collider2D* otherCollider = nullptr; // this object's collider
  Rigidbody2D* rigidbody = nullptr;    // the other's body, null for a static collider
  Rigidbody2D* otherRigidbody = nullptr;
  int contactCount = 0;

  GameObject& gameObject() const;
  const ContactPoint2D& GetContact(int index) const;

  Collision2D() = default;

private:
  friend class Physics2DModule;
  Collision2D(Physics2DModule* module, size_t event, bool stay, int count)
      : contactCount(count), module_(module), event_(event), stay_(stay) {}
  // The points are read from the world on first request: most callbacks never look at them.
  Physics2DModule* module_ = nullptr;
  size_t event_ = 0; // the queued event, or for a stay the touching pair
  bool stay_ = false;
  bool selfIsB_ = false;
  uint64_t round_ = 0; // the module's delivery round it was made in
};

} // namespace platform

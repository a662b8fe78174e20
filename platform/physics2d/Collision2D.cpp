/*
 * Gives a collision callback the other side's object and, by index, the pair's contact points,
 * which the module looks up on request.
 */
#include "platform/physics2d/Collision2D.h"

#include <stdexcept>
#include <string>

#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/Physics2DModule.h"

namespace platform {

GameObject& Collision2D::gameObject() const { return collider->gameObject(); }

const ContactPoint2D& Collision2D::GetContact(int index) const {
  // Valid indices run from 0 to contactCount - 1; with no contacts, as on exit, every index
  // throws.
  if (index < 0 || index >= contactCount)
    throw std::invalid_argument("Contact index " + std::to_string(index) +
                                " is out of range (the collision has " +
                                std::to_string(contactCount) + " contacts)");
  return module_->ContactOf(*this, index);
}

} // namespace platform

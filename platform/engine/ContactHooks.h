#pragma once

#include <cstdint>

namespace platform {

// The contact and trigger hooks a component implements. The physics layer calls only the hooks a
// component declares, so a component with no contact code costs nothing per contact, however
// many contacts its object has.
enum class ContactHooks : uint8_t {
  None = 0,
  CollisionEnter = 1 << 0,
  CollisionStay = 1 << 1,
  CollisionExit = 1 << 2,
  TriggerEnter = 1 << 3,
  TriggerExit = 1 << 4,
  Collision = CollisionEnter | CollisionStay | CollisionExit,
  Trigger = TriggerEnter | TriggerExit,
  All = Collision | Trigger,
};

constexpr ContactHooks operator|(ContactHooks a, ContactHooks b) {
  return static_cast<ContactHooks>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// Whether `set` holds every hook of `hooks`.
constexpr bool Has(ContactHooks set, ContactHooks hooks) {
  return (static_cast<uint8_t>(set) & static_cast<uint8_t>(hooks)) == static_cast<uint8_t>(hooks);
}

} // namespace platform

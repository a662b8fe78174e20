#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/ContactHooks.h"
#include "platform/engine/ObjectWatcher.h"
#include "platform/engine/Vector.h"

class b2Body;

namespace platform {

class Collider2D;
class Component;
class GameObject;
class Physics2DModule;
class Rigidbody2D;

// The module's record of one object in the world: its Box2D body, the components that shape it
// and what was last written between the transform and the body. Made when the object's first
// physics component wakes, dropped with its last one or with the object.
class alignas(64) PhysicsBody final : public ObjectWatcher {
public:
  PhysicsBody(Physics2DModule& physics, GameObject& object) : owner(object), module(physics) {}

  // The object's transform, layer or components changed: the next sync refreshes this body.
  void ObjectChanged() override;

  // Puts the mass back after the fixtures or the type changed: the Rigidbody2D's mass unless it
  // asks for the mass of its colliders' areas and densities.
  void ApplyMass();
  // Wakes the bodies this one touches, so that nothing stays hanging when it moves or shrinks.
  void WakeTouching();
  // Wakes the sleeping bodies its shapes overlap now, so that new contacts (a trigger shown, a
  // static body moved onto a pile) are found by the next step.
  void WakeOverlapping();
  bool IsDynamic() const;
  // The record a Box2D body of the module belongs to.
  static PhysicsBody* RecordOf(b2Body* body);
  void SetRigidbody(Rigidbody2D* rb);
  // The object's components that declared `hook` (one hook), in the object's order.
  struct ReceiverList {
    Component* const* items;
    size_t count;
  };
  ReceiverList Receivers(ContactHooks hook) {
    if (receiversStale) CollectReceivers();
    const std::vector<Component*>& list = receivers[HookIndex(hook)];
    return {list.data(), list.size()};
  }
  // Recomputes the size that decides when the body needs continuous collision.
  void UpdateExtent();

  static constexpr uint64_t kAwake = ~uint64_t{0};
  static constexpr size_t kHookKinds = 5;
  static size_t HookIndex(ContactHooks hook) {
    return static_cast<size_t>(std::countr_zero(static_cast<unsigned>(hook)));
  }

  // What every contact delivered reads comes first, in one cache line.
  Rigidbody2D* rigidbody = nullptr;
  // The step from whose end on the body has not moved (0 for a static body), kAwake while it
  // moves: Box2D leaves the contacts between two such bodies as they were.
  uint64_t restingSince = kAwake;
  // Removals mark the lists stale at once (the module hears of each before the component is
  // freed); additions change the count, which the sync of the changed object compares.
  bool receiversStale = true;
  // Awake when the latest step ended: its pairs report stays.
  bool awakeAfterStep = false;
  bool changed = false; // listed for the next sync
  bool moving = false;  // listed for the per-step passes (awake, or its drawing pose unsettled)
  GameObject& owner;

  Physics2DModule& module;
  b2Body* body = nullptr;
  std::vector<Collider2D*> colliders;
  int layer = 0;
  Vector2 scale{1, 1};
  uint32_t stamp = 0;      // transform stamp last seen
  Vector2 writtenPosition; // pose as last written to or read from the transform
  float writtenRotation = 0;
  float extent = 0.1f;      // smallest radius or half-width of its shapes
  Vector2 previousPosition; // pose after the step before the last one, for drawing
  float previousRotation = 0;
  size_t index = 0; // position in the module's list
  size_t receiversFor = 0;
  bool renderSettled = false; // asleep, with its drawing pose written
  // Per hook, the components that asked for it; read through Receivers, after the fields that
  // the per-step passes read, so that those stay in few cache lines.
  std::vector<Component*> receivers[kHookKinds];

private:
  void CollectReceivers();
};

} // namespace platform

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class Component;
class GameObject;

// Every live component, grouped by the types it is asked for, so that finding components by type
// costs the number found instead of a cast on every component of the scene. A type's group is made
// at its first query (one cast per component then) and kept as components come and go. Each group
// keeps the scene's order: objects in the order they were made, components in the order added.
class ComponentRegistry {
public:
  struct Entry {
    uint64_t object; // the owner's creation serial
    uint64_t order;  // the component's attach serial
    Component* component;
    void* typed; // the component as the group's type
  };

  template <class T> const std::vector<Entry>& Of() {
    // A made group is found by index alone: asked for at every contact of every step.
    const size_t slot = SlotOf<T>();
    if (slot < buckets_.size() && buckets_[slot].made) return buckets_[slot].entries;
    return Group(slot, &Cast<T>);
  }
  // The first component of the group's type on `object`, by binary search on its serial.
  template <class T> T* On(const GameObject& object) {
    const Entry* e = FirstOn(Of<T>(), object);
    return e ? static_cast<T*>(e->typed) : nullptr;
  }
  static const Entry* FirstOn(const std::vector<Entry>& group, const GameObject& object);

  void Add(Component& c);
  void Remove(Component& c);
  void Clear();

  // A process-wide slot per asked-for type, so a group is found by index.
  template <class T> static size_t SlotOf() {
    static const size_t slot = NextSlot();
    return slot;
  }
  static size_t NextSlot();

private:
  using Caster = void* (*)(Component&);
  template <class T> static void* Cast(Component& c) {
    return static_cast<void*>(dynamic_cast<T*>(&c));
  }
  struct Bucket {
    bool made = false;
    Caster cast = nullptr;
    std::vector<Entry> entries;
  };
  const std::vector<Entry>& Group(size_t slot, Caster cast);

  std::vector<Entry> all_;
  std::vector<Bucket> buckets_;
};

} // namespace platform

/*
 * Keeps one sorted list of the registered components and, for each type asked for, a sorted
 * sublist whose entries carry the pointer already cast to that type. Add and Remove update the
 * full list and the made sublists together, so only a type's first query has to walk everything.
 * Lookups by object depend on that sort order.
 */
#include "platform/engine/ComponentRegistry.h"

#include <algorithm>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace platform {
namespace {
// Object serial decides first, attach serial second: (3, 7) comes before (4, 1).
bool Before(const ComponentRegistry::Entry& a, const ComponentRegistry::Entry& b) {
  return a.object != b.object ? a.object < b.object : a.order < b.order;
}
void Insert(std::vector<ComponentRegistry::Entry>& list, const ComponentRegistry::Entry& e) {
  // Usually the newest object's newest component: the end, found without a search.
  if (list.empty() || Before(list.back(), e))
    list.push_back(e);
  else
    list.insert(std::upper_bound(list.begin(), list.end(), e, Before), e);
}
void Erase(std::vector<ComponentRegistry::Entry>& list, const ComponentRegistry::Entry& e) {
  auto it = std::lower_bound(list.begin(), list.end(), e, Before);
  // In a group the component doesn't belong to, the search lands on a neighbour or the end;
  // comparing pointers keeps that neighbour.
  if (it != list.end() && it->component == e.component) list.erase(it);
}
} // namespace

size_t ComponentRegistry::NextSlot() {
  static size_t next = 0;
  return next++;
}

void ComponentRegistry::Add(Component& c) {
  Entry e{c.gameObject().serial(), c.attachSerial_, &c, &c};
  Insert(all_, e);
  for (Bucket& b : buckets_) {
    if (!b.made) continue;
    if (void* typed = b.cast(c)) {
      e.typed = typed;
      Insert(b.entries, e);
    }
  }
}

void ComponentRegistry::Remove(Component& c) {
  Entry e{c.gameObject().serial(), c.attachSerial_, &c, nullptr};
  Erase(all_, e);
  for (Bucket& b : buckets_)
    if (b.made) Erase(b.entries, e);
}

void ComponentRegistry::Clear() {
  all_.clear();
  buckets_.clear();
}

const std::vector<ComponentRegistry::Entry>& ComponentRegistry::Group(size_t slot, Caster cast) {
  // Slots are process-wide, so slot 5 may be asked for while only two buckets exist. Growing can
  // move the buckets, which invalidates group references handed out earlier.
  if (slot >= buckets_.size()) buckets_.resize(slot + 1);
  Bucket& b = buckets_[slot];
  if (!b.made) {
    b.made = true;
    b.cast = cast;
    for (const Entry& e : all_)
      if (void* typed = cast(*e.component))
        b.entries.push_back({e.object, e.order, e.component, typed});
  }
  return b.entries;
}

const ComponentRegistry::Entry* ComponentRegistry::FirstOn(const std::vector<Entry>& group,
                                                           const GameObject& object) {
  uint64_t serial = object.serial();
  auto it = std::lower_bound(group.begin(), group.end(), serial,
                             [](const Entry& e, uint64_t s) { return e.object < s; });
  return it != group.end() && it->object == serial ? &*it : nullptr;
}

} // namespace platform

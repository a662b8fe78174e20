/*
 * Turns Box2D's contact begins and ends into begins and ends of collider pairs, with one touch
 * record for each solid pair. A pair of single-fixture colliders is found by its contact in
 * touchOf_; one with a multi-fixture collider is counted in pairs_. Records live in touches_ and
 * are named by index, and ended ones are reused through freeTouches_. Each begin or end of a
 * record makes stayOrder_ stale until OrderStays rebuilds it.
 */
#include "platform/physics2d/ContactLedger.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/physics2d/Box2DGlue.h"
#include "platform/physics2d/Collider2D.h"

namespace platform {

using glue::ColliderOf;
using glue::IsMultiFixture;

// The smaller slot goes in the high half, so slots 7 and 3 give (3 << 32) | 7 in either order.
// Slots must fit in 32 bits.
uint64_t ContactLedger::PairKey(const Collider2D& a, const Collider2D& b) {
  const uint64_t x = std::min(a.handle_.slot, b.handle_.slot);
  const uint64_t y = std::max(a.handle_.slot, b.handle_.slot);
  return (x << 32) | y;
}

// The first value returned says whether the pair itself began. When a collider touches two
// segments of another, the count goes 0 to 1 and reports true, then 1 to 2 and reports false.
ContactLedger::Change ContactLedger::Begin(b2Contact* contact, Collider2D& a, Collider2D& b,
                                           uint64_t step) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  const bool sensor = fa->IsSensor() || fb->IsSensor();
  if (IsMultiFixture(fa) || IsMultiFixture(fb)) {
    Pair& pair = pairs_[PairKey(a, b)];
    // The flag stored with each contact is true when its A and B colliders are swapped relative to
    // the record.
    if (pair.touching++ > 0) {
      // Another segment of a pair already touching: its points join the pair's.
      if (!pair.sensor) pair.contacts.emplace_back(contact, touches_[pair.touch].a != &a);
      return {false, pair.sensor};
    }
    // The first contact fixes the pair's kind; later ones, and its end, report this kind.
    pair.sensor = sensor;
    if (!sensor) {
      pair.contacts.emplace_back(contact, false);
      // The record keeps the pair's address, so the map element must stay in place until the pair
      // ends.
      pair.touch = AddTouch(a, b, nullptr, &pair, step);
    }
  } else if (!sensor) {
    touchOf_.emplace(contact, AddTouch(a, b, contact, nullptr, step));
  }
  return {true, sensor};
}

ContactLedger::Change ContactLedger::End(b2Contact* contact, Collider2D& a, Collider2D& b) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  bool sensor = fa->IsSensor() || fb->IsSensor();
  if (IsMultiFixture(fa) || IsMultiFixture(fb)) {
    auto it = pairs_.find(PairKey(a, b));
    if (it == pairs_.end()) return {false, sensor};
    Pair& pair = it->second;
    // Dropped even when the pair goes on touching, since Box2D may free the contact after its end.
    std::erase_if(pair.contacts, [contact](const auto& c) { return c.first == contact; });
    if (--pair.touching > 0) return {false, pair.sensor};
    sensor = pair.sensor;
    // The record ends first: its index is read from the pair that the erase destroys.
    if (!sensor) EndTouch(pair.touch);
    pairs_.erase(it);
  } else if (!sensor) {
    if (auto it = touchOf_.find(contact); it != touchOf_.end()) {
      EndTouch(it->second);
      touchOf_.erase(it);
    }
  }
  return {true, sensor};
}

uint32_t ContactLedger::AddTouch(Collider2D& a, Collider2D& b, b2Contact* contact, Pair* pair,
                                 uint64_t step) {
  // Slots free only outside the step's begins, so no delivery is walking this one.
  uint32_t index;
  if (!freeTouches_.empty()) {
    index = freeTouches_.back();
    freeTouches_.pop_back();
  } else {
    index = static_cast<uint32_t>(touches_.size());
    touches_.emplace_back();
  }
  Touch& t = touches_[index];
  // A reused slot must not carry over the order mark or owner of its former pair.
  t = Touch{};
  t.a = &a;
  t.b = &b;
  t.bodyA = a.body_;
  t.bodyB = b.body_;
  t.contact = contact;
  t.pair = pair;
  t.enterStep = step;
  t.live = true;
  orderStale_ = true;
  return index;
}

// Must run once per record, as a second call would put the slot in the free list twice and two
// pairs could then share it.
void ContactLedger::EndTouch(uint32_t index) {
  Touch& t = touches_[index];
  t.live = false;
  t.contact = nullptr;
  t.pair = nullptr;
  freeTouches_.push_back(index);
  orderStale_ = true;
}

// Lists the solid touching pairs in the order of the world's contact list, each once, at its first
// contact. With contacts P1, Q, P2, where P1 and P2 belong to one pair, the order is P, Q and the
// pair's contacts become P1, P2.
void ContactLedger::OrderStays(b2World& world) {
  stayOrder_.clear();
  // A new mark value makes the marks of earlier runs out of date without visiting the records.
  ++orderMark_;
  for (b2Contact* contact = world.GetContactList(); contact; contact = contact->GetNext()) {
    if (!contact->IsTouching()) continue;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (fa->IsSensor() || fb->IsSensor()) continue;
    if (!IsMultiFixture(fa) && !IsMultiFixture(fb)) {
      if (auto it = touchOf_.find(contact); it != touchOf_.end()) stayOrder_.push_back(it->second);
      continue;
    }
    Collider2D* a = ColliderOf(fa);
    auto it = pairs_.find(PairKey(*a, *ColliderOf(fb)));
    if (it == pairs_.end() || it->second.sensor) continue;
    Pair& pair = it->second;
    Touch& t = touches_[pair.touch];
    if (t.orderMark != orderMark_) {
      // The pair's first contact in the list: its points come first too.
      t.orderMark = orderMark_;
      stayOrder_.push_back(pair.touch);
      pair.contacts.clear();
    }
    pair.contacts.emplace_back(contact, t.a != a);
  }
  orderStale_ = false;
}

// Throws on the first broken rule and changes nothing. Since fail does not return, each index is
// checked before it is used.
void ContactLedger::Validate() const {
  auto fail = [](const std::string& rule) { throw std::logic_error("Contact ledger: " + rule); };
  std::vector<int> seen(touches_.size(), 0); // how many owners name each record
  size_t live = 0;
  for (size_t i = 0; i < touches_.size(); ++i) {
    const Touch& t = touches_[i];
    if (!t.live) continue;
    ++live;
    const std::string which = "record " + std::to_string(i);
    if (!t.a || !t.b || !t.bodyA || !t.bodyB) fail(which + " is live without both sides");
    // Equal answers mean that both owners are set or neither is.
    if ((t.contact != nullptr) == (t.pair != nullptr))
      fail(which + " must have either one contact or a pair");
    if (t.a->body_ != t.bodyA || t.b->body_ != t.bodyB)
      fail(which + " names a body its collider has left");
  }
  for (uint32_t index : freeTouches_) {
    if (index >= touches_.size() || touches_[index].live) fail("a free record is live");
    if (++seen[index] > 1) fail("a record is free twice");
  }
  // The counts now serve for owners: each live record must be named exactly once by touchOf_ or
  // pairs_.
  std::fill(seen.begin(), seen.end(), 0);
  for (const auto& [contact, index] : touchOf_) {
    if (index >= touches_.size() || !touches_[index].live) fail("a contact names a dead record");
    if (touches_[index].contact != contact) fail("a contact names another contact's record");
    ++seen[index];
  }
  for (const auto& [key, pair] : pairs_) {
    if (pair.touching <= 0) fail("a pair is kept with no touching contact");
    // Sensor pairs have no touch record, so there is nothing further to match.
    if (pair.sensor) continue;
    if (pair.touch >= touches_.size() || !touches_[pair.touch].live)
      fail("a pair names a dead record");
    if (touches_[pair.touch].pair != &pair) fail("a pair's record names another pair");
    if (PairKey(*touches_[pair.touch].a, *touches_[pair.touch].b) != key)
      fail("a pair is kept under another pair's key");
    ++seen[pair.touch];
  }
  for (size_t i = 0; i < touches_.size(); ++i)
    if (touches_[i].live && seen[i] != 1) fail("record " + std::to_string(i) + " has no owner");
  // A stale order may name ended records or lack new ones, so it is not checked.
  if (orderStale_) return;
  std::vector<int> ordered(touches_.size(), 0);
  size_t inOrder = 0;
  for (uint32_t index : stayOrder_) {
    // Any end since the order was made leaves it stale: a fresh order names live records only.
    if (index >= touches_.size() || !touches_[index].live)
      fail("the stay order names a dead record");
    if (++ordered[index] > 1) fail("the stay order names a record twice");
    ++inOrder;
  }
  // The order holds live records without repeats, so equal counts prove it complete; 2 entries for
  // 3 live records means one is missing.
  if (inOrder != live) fail("the stay order misses a touching pair");
}

} // namespace platform

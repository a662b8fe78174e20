#include "platform/physics2d/Physics2DModule.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/physics2d/Box2DGlue.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/Collision2D.h"
#include "platform/physics2d/PhysicsBody.h"
#include "platform/physics2d/Rigidbody2D.h"

// The delivery of contact and trigger callbacks, after the step or after the change that ended
// contacts, and the contact points read for them on request.

namespace platform {
namespace {

// Calls `call` for each receiving component of the collider's object. The list is copied first:
// a callback may remove the body that holds it. Components stay in memory until the end of the
// frame, so a destroyed one is still safe to ask. While `unchanged` holds, nothing has hidden or
// destroyed an object since the step (any such change passes through the module).
template <class Gone, class Call>
void CallEach(Component* const* list, size_t count, Gone&& gone, Call&& call) {
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    if (!c->enabled() || c->tearingDown()) continue;
    call(*c);
    if (gone()) return;
  }
}

template <class Unchanged, class Call>
void ForEachReceiver(Collider2D& collider, PhysicsBody* record, ContactHooks hook,
                     Unchanged&& unchanged, Call&& call, bool exitToHidden = false) {
  auto gone = [&] {
    if (unchanged()) return false;
    const GameObject& object = collider.gameObject();
    return object.IsDestroyed() || (!object.activeInHierarchy() && !exitToHidden);
  };
  if (gone()) return;
  std::vector<Component*> many;
  if (record) {
    const PhysicsBody::ReceiverList receivers = record->Receivers(hook);
    if (receivers.count == 1) {
      // Nothing is left to walk after the call, whatever it changes.
      Component* c = receivers.items[0];
      if (c->enabled() && !c->tearingDown()) call(*c);
      return;
    }
    constexpr size_t kFew = 4;
    if (receivers.count <= kFew) {
      Component* few[kFew];
      std::copy_n(receivers.items, receivers.count, few);
      CallEach(few, receivers.count, gone, call);
      return;
    }
    many.assign(receivers.items, receivers.items + receivers.count);
  } else {
    // A collider already out of the world (an exit after its removal): ask each component.
    for (const auto& c : collider.gameObject().components())
      if (Has(c->contactHooks(), hook)) many.push_back(c.get());
  }
  CallEach(many.data(), many.size(), gone, call);
}
} // namespace

Physics2DModule::ContactEvent& Physics2DModule::Queue(EventKind kind, Collider2D& a,
                                                      Collider2D& b) {
  ContactEvent& event = queue_.emplace_back();
  event.kind = kind;
  event.a = a.handle_;
  event.b = b.handle_;
  event.colliderA = &a;
  event.colliderB = &b;
  return event;
}

void Physics2DModule::AddContact(ContactEvent& event, b2Contact* contact, bool flip) {
  const int n = contact->GetManifold()->pointCount;
  if (n == 0 || event.contactRefs == 2) return;
  event.contacts[event.contactRefs] = contact;
  event.flip[event.contactRefs] = flip;
  ++event.contactRefs;
  event.pointCount = static_cast<uint8_t>(std::min(4, event.pointCount + n));
}

void Physics2DModule::Gather(const Touch& touch, ContactEvent& out) {
  if (touch.contact) {
    AddContact(out, touch.contact, false);
    return;
  }
  for (const auto& [contact, flip] : touch.pair->contacts) AddContact(out, contact, flip);
}

Physics2DModule::Points& Physics2DModule::TouchPoints(Touch& touch) {
  if (touch.pointsRound != stayRound_) {
    ContactEvent event{};
    // A pair ends only through a change that reads the points of the stays due first; an ended
    // pair read anyway has none left.
    if (touch.live) Gather(touch, event);
    ReadPoints(event);
    if (event.points < 0) {
      points_.emplace_back();
      event.points = static_cast<int32_t>(points_.size() - 1);
    }
    touch.points = event.points;
    touch.pointsRound = stayRound_;
  }
  return points_[static_cast<size_t>(touch.points)];
}

void Physics2DModule::ReadPoints(ContactEvent& event) {
  if (event.contactRefs == 0) return;
  Points& points = points_.emplace_back();
  event.points = static_cast<int32_t>(points_.size() - 1);
  int count = 0;
  for (int c = 0; c < event.contactRefs; ++c) {
    b2Contact* contact = event.contacts[c];
    const int n = contact->GetManifold()->pointCount;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // Box2D's normal points from the contact's A to its B; a sees it from b, and b from a.
    const b2Vec2 towardB = event.flip[c] ? -manifold.normal : manifold.normal;
    for (int i = 0; i < n && count < Collision2D::kMaxContacts; ++i, ++count) {
      const ContactPoint2D p{glue::FromB2(manifold.points[i]), glue::FromB2(-towardB),
                             manifold.separations[i]};
      points[0][static_cast<size_t>(count)] = p;
      points[1][static_cast<size_t>(count)] = {p.point, glue::FromB2(towardB), p.separation};
    }
    event.contacts[c] = nullptr;
  }
  // A pair that parted later in the same step has fewer points left than it was counted with.
  for (int i = count; i < event.pointCount; ++i)
    points[0][static_cast<size_t>(i)] = points[1][static_cast<size_t>(i)] = {};
  event.contactRefs = 0;
}

void Physics2DModule::BeforeWorldChange() {
  ++epoch_;
  // Pending callbacks still refer to Box2D contacts that this change may end: read them now.
  if (dispatching_)
    for (size_t i = batchCursor_; i < batch_.size(); ++i) ReadPoints(batch_[i]);
  for (ContactEvent& event : queue_) ReadPoints(event);
  if ((staysPending_ || deliveringStays_) && !staysSnapshot_) {
    // No pair begins outside the step, so one pass covers every stay still to come.
    staysSnapshot_ = true;
    for (size_t at = stayCursor_; at < ledger_.stayOrder().size(); ++at) {
      Touch& touch = ledger_.touch(ledger_.stayOrder()[at]);
      if (StayDue(touch)) TouchPoints(touch);
    }
  }
}

const ContactPoint2D& Physics2DModule::ContactOf(const Collision2D& collision, int index) {
  const size_t side = collision.selfIsB_ ? 1 : 0;
  if (collision.stay_)
    return TouchPoints(ledger_.touch(collision.event_))[side][static_cast<size_t>(index)];
  // A begin kept past its batch has no contact left to read.
  static const ContactPoint2D kNone{};
  if (collision.round_ != deliveryRound_ || collision.event_ >= batch_.size()) return kNone;
  ContactEvent& event = batch_[collision.event_];
  ReadPoints(event);
  return points_[static_cast<size_t>(event.points)][side][static_cast<size_t>(index)];
}

void Physics2DModule::DeliverWhenIdle() {
  if (shuttingDown_) {
    // The engine is going away: nobody is left to tell.
    queue_.clear();
    points_.clear();
    staysPending_ = false;
    colliders_.ReleaseRetired();
    return;
  }
  if (dispatching_ || holds_ > 0 || inStep_) return; // the running loop delivers them
  DeliverAll();
}

void Physics2DModule::DeliverAll() {
  struct Reset {
    Physics2DModule& m;
    ~Reset() { m.dispatching_ = m.deliveringStays_ = false; }
  } reset{*this};
  dispatching_ = true;
  // The step's begins and ends, then its stays; callbacks may queue more (exits of what they
  // removed): deliver until none is left.
  while (!queue_.empty() || staysPending_) {
    std::swap(queue_, batch_);
    batchEpoch_ = epoch_;
    ++deliveryRound_;
    for (batchCursor_ = 0; batchCursor_ < batch_.size(); ++batchCursor_)
      DeliverEvent(batch_[batchCursor_]);
    batch_.clear();
    if (staysPending_) {
      staysPending_ = false;
      DeliverStays();
    }
  }
  points_.clear();
  ++deliveryRound_;
  dispatching_ = false;
  colliders_.ReleaseRetired();
  CheckInDebug();
}

bool Physics2DModule::StayDue(const Touch& touch) const {
  return touch.live && touch.enterStep != stepIndex_ &&
         (touch.bodyA->awakeAfterStep || touch.bodyB->awakeAfterStep);
}

void Physics2DModule::DeliverStays() {
  // A settled world has no stay to send: no pair to look at.
  if (awakeAfterStep_ == 0) {
    ++stayRound_;
    return;
  }
  deliveringStays_ = true;
  batchEpoch_ = epoch_;
  const uint64_t epoch = epoch_;
  // The common case of one receiver, while nothing has changed: no list to walk.
  auto send = [this](Collider2D& self, uint32_t receivers, Component* first, PhysicsBody* body,
                     const Collision2D& collision) {
    if (receivers > 1) return CallCollisionHooks(self, body, collision, EventKind::CollisionStay);
    if (receivers == 0 || !first->enabled() || first->tearingDown()) return;
    Engine::Guard(*first, "OnCollisionStay2D", [&] { first->OnCollisionStay2D(collision); });
  };
  // Callbacks may end records but never add one (pairs begin only in the step).
  for (uint32_t at = 0; at < ledger_.stayOrder().size(); ++at) {
    const uint32_t i = ledger_.stayOrder()[at];
    Touch& touch = ledger_.touch(i);
    if (!StayDue(touch)) continue;
    stayCursor_ = at;
    if (epoch_ != epoch) {
      DeliverStayChecked(i); // a callback changed the world: every side checked
      continue;
    }
    if (touch.version != bodiesVersion_) ReadBodies(touch);
    if (touch.receiversA == 0 && touch.receiversB == 0) continue; // nobody asked for stays
    CountPoints(touch); // a body of the pair moved in the step
    Collision2D collision(this, i, true, touch.count);
    Collider2D& a = *touch.a;
    Collider2D& b = *touch.b;
    FillCollision(collision, a, touch.rigidbodyA, b, touch.rigidbodyB, false);
    send(a, touch.receiversA, touch.receiverA, touch.bodyA, collision);
    // A change may have ended the pair or freed either body.
    if (epoch_ != epoch && (!ledger_.touch(i).live || !Participating(a) || !Participating(b)))
      continue;
    Touch& again = ledger_.touch(i);
    if (again.version != bodiesVersion_) ReadBodies(again);
    FillCollision(collision, b, again.rigidbodyB, a, again.rigidbodyA, true);
    send(b, again.receiversB, again.receiverB, again.bodyB, collision);
  }
  deliveringStays_ = false;
  ++stayRound_;
}

void Physics2DModule::ReadBodies(Touch& touch) {
  const PhysicsBody::ReceiverList a = touch.bodyA->Receivers(ContactHooks::CollisionStay);
  const PhysicsBody::ReceiverList b = touch.bodyB->Receivers(ContactHooks::CollisionStay);
  touch.receiversA = static_cast<uint32_t>(a.count);
  touch.receiversB = static_cast<uint32_t>(b.count);
  touch.receiverA = a.count > 0 ? a.items[0] : nullptr;
  touch.receiverB = b.count > 0 ? b.items[0] : nullptr;
  touch.rigidbodyA = touch.bodyA->rigidbody;
  touch.rigidbodyB = touch.bodyB->rigidbody;
  touch.version = bodiesVersion_;
}

void Physics2DModule::CountPoints(Touch& touch) {
  // One of the bodies moved since the count was read: Box2D may have updated the manifolds.
  if (touch.contact) {
    touch.count = std::min(Collision2D::kMaxContacts, touch.contact->GetManifold()->pointCount);
  } else {
    ContactEvent event{};
    Gather(touch, event);
    touch.count = event.pointCount;
  }
}

void Physics2DModule::DeliverStayChecked(uint32_t index) {
  Collider2D* a = ledger_.touch(index).a;
  Collider2D* b = ledger_.touch(index).b;
  // A live record has both colliders in the world; a callback may still have hidden or
  // destroyed an object without ending the contact yet.
  auto on = [&] { return ledger_.touch(index).live && Participating(*a) && Participating(*b); };
  if (!on()) return;
  Touch& touch = ledger_.touch(index);
  PhysicsBody* bodyA = touch.bodyA;
  PhysicsBody* bodyB = touch.bodyB;
  CountPoints(touch);
  Collision2D collision(this, index, true, touch.count);
  FillCollision(collision, *a, bodyA->rigidbody, *b, bodyB->rigidbody, false);
  CallCollisionHooks(*a, bodyA, collision, EventKind::CollisionStay);
  if (!on()) return;
  FillCollision(collision, *b, bodyB->rigidbody, *a, bodyA->rigidbody, true);
  CallCollisionHooks(*b, bodyB, collision, EventKind::CollisionStay);
}

bool Physics2DModule::Participating(const Collider2D& c) {
  return !c.IsDestroyed() && !c.gameObject().IsDestroyed() && c.attached_ && c.body_ &&
         c.body_->body->IsEnabled();
}

void Physics2DModule::DeliverEvent(const ContactEvent& event) {
  const bool exit = event.kind == EventKind::CollisionExit || event.kind == EventKind::TriggerExit;
  Collider2D* a;
  Collider2D* b;
  if (epoch_ == batchEpoch_ && !exit) {
    // Nothing changed since the step collected it: both sides are as they were then.
    a = event.colliderA;
    b = event.colliderB;
  } else {
    a = colliders_.Resolve(event.a);
    b = colliders_.Resolve(event.b);
    if (!a || !b) return;
    // Enter and stay need both sides still in the world; exits go to whoever is left.
    if (!exit && (!Participating(*a) || !Participating(*b))) return;
  }
  // Between the sides: the first side's callbacks may have removed either.
  auto stillOn = [&] {
    return exit || epoch_ == batchEpoch_ || (Participating(*a) && Participating(*b));
  };
  if (event.kind == EventKind::TriggerEnter || event.kind == EventKind::TriggerExit) {
    CallTriggerHooks(*a, *b, !exit);
    if (stillOn()) CallTriggerHooks(*b, *a, !exit);
    return;
  }
  Collision2D collision(this, batchCursor_, false, event.pointCount);
  FillCollision(collision, *a, a->rigidbody_, *b, b->rigidbody_, false);
  CallCollisionHooks(*a, a->body_, collision, event.kind);
  if (!stillOn()) return;
  FillCollision(collision, *b, b->rigidbody_, *a, a->rigidbody_, true);
  CallCollisionHooks(*b, b->body_, collision, event.kind);
}

void Physics2DModule::FillCollision(Collision2D& collision, Collider2D& self, Rigidbody2D* selfBody,
                                    Collider2D& other, Rigidbody2D* otherBody, bool selfIsB) const {
  collision.collider = &other; // what the receiver touches
  collision.otherCollider = &self;
  collision.rigidbody = otherBody;
  collision.otherRigidbody = selfBody;
  collision.selfIsB_ = selfIsB;
  collision.round_ = deliveryRound_;
}

void Physics2DModule::CallCollisionHooks(Collider2D& self, PhysicsBody* record,
                                         const Collision2D& collision, EventKind kind) {
  // Enter and stay come from the step: while the world is as the step left it, their objects
  // are there. Exits may come from a removal and name a dying object.
  auto unchanged = [this, kind] {
    return kind != EventKind::CollisionExit && epoch_ == batchEpoch_;
  };
  switch (kind) {
  case EventKind::CollisionEnter:
    ForEachReceiver(self, record, ContactHooks::CollisionEnter, unchanged, [&](Component& c) {
      Engine::Guard(c, "OnCollisionEnter2D", [&] { c.OnCollisionEnter2D(collision); });
    });
    break;
  case EventKind::CollisionStay:
    ForEachReceiver(self, record, ContactHooks::CollisionStay, unchanged, [&](Component& c) {
      Engine::Guard(c, "OnCollisionStay2D", [&] { c.OnCollisionStay2D(collision); });
    });
    break;
  default:
    ForEachReceiver(self, record, ContactHooks::CollisionExit, unchanged, [&](Component& c) {
      Engine::Guard(c, "OnCollisionExit2D", [&] { c.OnCollisionExit2D(collision); });
    });
    break;
  }
}

void Physics2DModule::CallTriggerHooks(Collider2D& self, Collider2D& other, bool enter) {
  auto unchanged = [this, enter] { return enter && epoch_ == batchEpoch_; };
  // A leave also reaches a trigger that has just been hidden, so that it does not keep an entry
  // for something that may be gone when it shows again.
  ForEachReceiver(
      self, self.body_, enter ? ContactHooks::TriggerEnter : ContactHooks::TriggerExit, unchanged,
      [&](Component& c) {
        if (enter)
          Engine::Guard(c, "OnTriggerEnter2D", [&] { c.OnTriggerEnter2D(other); });
        else
          Engine::Guard(c, "OnTriggerExit2D", [&] { c.OnTriggerExit2D(other); });
      },
      !enter);
}

} // namespace platform

#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class b2Contact;
class b2World;

namespace platform {

class Collider2D;
class Component;
class PhysicsBody;
class Rigidbody2D;

// What touches what: the colliding pairs touching now, kept from Box2D's begins and ends during
// the step, and the order their stays go out in. Pairs with a collider of several fixtures (an
// edge chain) may touch through several Box2D contacts at once; they are counted so that a pair
// of colliders is one touch. Triggers are counted too but have no touch: they report no stay.
class ContactLedger {
public:
  // A pair through several contacts (or any trigger pair of an edge chain).
  struct Pair {
    int touching = 0;
    bool sensor = false;
    uint32_t touch = 0; // its record (colliding pairs)
    // The touching contacts, each with whether its A fixture belongs to the record's b.
    std::vector<std::pair<b2Contact*, bool>> contacts;
  };

  // A colliding pair touching now, from its begin to its end. A record is live exactly while its
  // colliders touch, so a callback that ends a contact also ends its stays.
  struct Touch {
    Collider2D* a = nullptr; // the first contact's A and B sides
    Collider2D* b = nullptr;
    PhysicsBody* bodyA = nullptr; // theirs, for as long as they touch
    PhysicsBody* bodyB = nullptr;
    b2Contact* contact = nullptr; // single-fixture pairs
    Pair* pair = nullptr;         // pairs through several contacts
    uint64_t enterStep = 0;
    int count = 0; // the point count as the latest stay read it
    uint64_t orderMark = 0;
    // What a stay reads of the two bodies, as of the module's bodies version `version`: a stay
    // of a pile that nothing changed reads no body.
    uint64_t version = 0;
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Component* receiverA = nullptr; // the first of those who asked for stays
    Component* receiverB = nullptr;
    uint32_t receiversA = 0;
    uint32_t receiversB = 0;
    uint64_t pointsRound = 0; // the stay round whose points `points` holds
    int32_t points = -1;
    bool live = false;
  };
  // What one Box2D begin or end means for the pair of colliders.
  struct Change {
    bool pairChanged = false; // the pair began or ended: an enter or exit to report
    bool sensor = false;
  };

  // Box2D's begin of a contact between colliders a and b (their fixtures A and B).
  Change Begin(b2Contact* contact, Collider2D& a, Collider2D& b, uint64_t step);
  Change End(b2Contact* contact, Collider2D& a, Collider2D& b);

  // Stays go out in the order of Box2D's contact list, which only begins and ends change (the
  // game's merges depend on which touching pair is heard first): rebuilt after they did.
  bool orderStale() const { return orderStale_; }
  void OrderStays(b2World& world);
  const std::vector<uint32_t>& stayOrder() const { return stayOrder_; }

  Touch& touch(uint32_t index) { return touches_[index]; }
  const Touch& touch(uint32_t index) const { return touches_[index]; }

  // Checks every rule the ledger keeps and throws std::logic_error naming the first one broken.
  void Validate() const;

  static uint64_t PairKey(const Collider2D& a, const Collider2D& b);

private:
  uint32_t AddTouch(Collider2D& a, Collider2D& b, b2Contact* contact, Pair* pair, uint64_t step);
  void EndTouch(uint32_t index);

  std::unordered_map<uint64_t, Pair> pairs_;
  std::vector<Touch> touches_; // slots; dead ones are reused by later begins
  std::vector<uint32_t> freeTouches_;
  std::unordered_map<b2Contact*, uint32_t> touchOf_; // single-fixture pairs: begin and end only
  std::vector<uint32_t> stayOrder_; // the live records in stay order, while no pair began or ended
  bool orderStale_ = false;
  uint64_t orderMark_ = 0;
};

} // namespace platform

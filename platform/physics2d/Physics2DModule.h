#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/EngineModule.h"
#include "platform/physics2d/ContactPoint2D.h"
#include "platform/physics2d/PhysicsSolver.h"
#include "platform/physics2d/RaycastHit2D.h"

namespace platform {

class Collider2D;
class Collision2D;
class GameObject;
class PhysicsBody;
class Rigidbody2D;

// Owns the Box2D world and plugs it into the frame loop. Each fixed step: bodies are brought up
// to date with what code changed (moves, scale, layers, collider fields), the world steps, the
// simulated poses are written back, and the step's contact and trigger callbacks go to the
// components of both objects. An object with colliders and no Rigidbody2D is a static body;
// physics objects are expected to have no parent.
//
// Callbacks are collected while Box2D runs and delivered after the step; stay comes from the
// module's own list of touching pairs, so resting and sleeping contacts report it at every step
// after the enter, with no look at Box2D's contact list.
// A pair that stops touching because a collider or body was removed, disabled, hidden or
// destroyed (its own or its object's) sends exit or trigger leave right after that change, before
// any further step, to the side that is still there, with the removed collider as the other: its
// object and components are still readable then (when a whole object goes, its body goes with the
// first of its components). A trigger whose own collider goes away sends leave to the bodies that
// were inside it. Delivery goes to enabled components of active objects; a component added during
// the callbacks receives them from the next step on.
class Physics2DModule : public EngineModule, private b2ContactListener, private b2ContactFilter {
public:
  // A dynamic body that moves more than this share of its smallest size in one step is stepped
  // as a bullet (continuous collision against moving bodies too). Against static bodies Box2D
  // always sweeps. Bullets for resting bodies would cost time and keep piles jittering awake.
  static constexpr float kBulletMotion = 0.5f;

  Physics2DModule();
  ~Physics2DModule() override;

  // The running engine's module, or null; Require throws when it is missing.
  static Physics2DModule* Find();
  static Physics2DModule& Require();

  void FixedStep(float dt) override;
  void AfterFixedSteps(float alpha) override;
  void Draw() override;
  void OnComponentRemoved(Component& component) override;
  void OnShutdown() override;

  b2World& world() { return *world_; }
  // This run's solver settings (the defaults until a scene sets its own); counts below 1 are
  // taken as 1. Read at every step.
  const PhysicsSolver& solver() const { return solver_; }
  void SetSolver(PhysicsSolver solver);
  long stepCount() const { return static_cast<long>(stepIndex_); }

  // Brings the bodies up to date with what code changed since the last step; queries call it.
  void SyncTransforms();
  void SetGravity(Vector2 gravity);
  // After the layer collision matrix changed.
  void RefreshLayerFilters();

  Collider2D* OverlapPoint(Vector2 point, int layerMask);
  RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask);

private:
  friend class Collider2D;
  friend class Rigidbody2D;
  friend class PhysicsBody;

  enum class EventKind : uint8_t {
    CollisionEnter,
    CollisionStay,
    CollisionExit,
    TriggerEnter,
    TriggerExit
  };
  // A weak handle to a collider: it reads as none once the collider's slot is released.
  struct Handle {
    uint32_t slot = 0;
    uint32_t generation = 0;
  };
  struct Slot {
    Collider2D* collider = nullptr;
    uint32_t generation = 1;
  };
  // One callback to deliver. Its contact points are read from the Box2D contacts only when a
  // callback asks for them, or before anything changes the world while they are pending.
  struct ContactEvent {
    EventKind kind;
    uint8_t contactRefs = 0; // live Box2D contacts still to read the points from
    uint8_t pointCount = 0;
    bool flip[2] = {false, false}; // that contact's A fixture belongs to collider b
    Handle a, b;
    Collider2D* colliderA = nullptr; // valid while nothing changed the world (see epoch_)
    Collider2D* colliderB = nullptr;
    b2Contact* contacts[2] = {nullptr, nullptr};
    int32_t points = -1; // index in points_ once read
  };
  // The points as each side sees them: [0] for a (normals from b), [1] for b.
  using Points = std::array<std::array<ContactPoint2D, 4>, 2>;
  // Pairs with a collider of several fixtures (an edge chain) may touch through several Box2D
  // contacts at once; they are counted so as to report one collision per pair of colliders.
  struct PairState {
    int touching = 0;
    bool sensor = false;
    uint32_t touch = 0; // its record in touches_ (colliding pairs)
    // The touching contacts, each with whether its A fixture belongs to the record's b.
    std::vector<std::pair<b2Contact*, bool>> contacts;
  };
  // A colliding pair touching now, from its begin to its end. Stays are delivered by walking
  // these records: a record is live exactly while its colliders touch, so a callback that ends
  // a contact (removing, hiding or destroying either side) also ends its stays.
  struct Touch {
    Collider2D* a = nullptr; // the first contact's A and B sides
    Collider2D* b = nullptr;
    PhysicsBody* bodyA = nullptr; // theirs, for as long as they touch
    PhysicsBody* bodyB = nullptr;
    b2Contact* contact = nullptr; // single-fixture pairs
    PairState* pair = nullptr;    // pairs through several contacts
    uint64_t enterStep = 0;
    // The point count as read at that step; it holds while both bodies rest since then.
    uint64_t countStep = 0;
    int count = 0;
    uint64_t orderMark = 0;
    // What a stay reads of the two bodies, as of bodiesVersion_ `version`: a stay of a pile
    // that nothing changed reads no body.
    uint64_t version = 0;
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Component* receiverA = nullptr; // the first of them
    Component* receiverB = nullptr;
    uint32_t receiversA = 0;
    uint32_t receiversB = 0;
    uint64_t pointsRound = 0; // the stay round whose points `points` holds
    int32_t points = -1;
    bool live = false;
  };
  static constexpr uint32_t kNoTouch = ~0u;

  // Callbacks wait while a change is under way: the outermost call delivers them once the
  // module's state is whole again, so a callback may change anything.
  class Hold {
  public:
    explicit Hold(Physics2DModule& module);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    Physics2DModule& module_;
  };

  // Component side.
  PhysicsBody& BodyFor(GameObject& object);
  void RegisterCollider(Collider2D& collider);
  void AttachCollider(Collider2D& collider);
  void DetachCollider(Collider2D& collider);
  void UnregisterCollider(Collider2D& collider);
  void RebuildCollider(Collider2D& collider);
  void ReshapeCollider(Collider2D& collider);
  void SyncColliderFields(Collider2D& collider);
  void RegisterRigidbody(Rigidbody2D& rigidbody);
  void UnregisterRigidbody(Rigidbody2D& rigidbody);
  void SetSimulated(Rigidbody2D& rigidbody, bool simulated);
  void ApplyBodyType(PhysicsBody& record);
  void DestroyRecord(PhysicsBody& record);
  void Teleport(PhysicsBody& record, Vector2 position, float degrees);
  // Called before anything that may end or move contacts.
  void BeforeWorldChange();

  // Box2D callbacks: collect only.
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
  ContactEvent& Queue(EventKind kind, Collider2D& a, Collider2D& b);

  // SyncTransforms, and with a step's dt also the bullet flags of the moving bodies.
  void SyncBodies(float bulletDt);
  void StepWorld(float dt);
  static void UpdateBullet(b2Body& body, float extent, float dt);
  void WriteBackPoses();
  uint32_t AddTouch(Collider2D& a, Collider2D& b, b2Contact* contact, PairState* pair);
  void EndTouch(uint32_t index);
  void OrderStays();
  void ReadBodies(Touch& touch);
  void Flush();
  void Dispatch();
  void DeliverStays();
  void DeliverStay(uint32_t index);
  void CountPoints(Touch& touch);
  void SendStays(Collider2D& self, PhysicsBody& body, const Collision2D& collision);
  void Deliver(const ContactEvent& event);
  void SendCollision(Collider2D& self, PhysicsBody* record, const Collision2D& collision,
                     EventKind kind);
  void SendTrigger(Collider2D& self, Collider2D& other, bool enter);
  static bool Participating(const Collider2D& collider);
  void ReadPoints(ContactEvent& event);
  // The contacts of a touching pair as an event reads them (at most two, four points).
  static void Gather(const Touch& touch, ContactEvent& out);
  Points& TouchPoints(Touch& touch);
  friend class Collision2D;
  const ContactPoint2D& ContactOf(const Collision2D& collision, int index);

  void AllocateSlot(Collider2D& collider);
  void RetireSlot(Collider2D& collider);
  void ReleaseRetiredSlots();
  Collider2D* Resolve(Handle handle) const;
  static Handle HandleOf(const Collider2D& collider);
  static uint64_t PairKey(const Collider2D& a, const Collider2D& b);

  std::unique_ptr<b2World> world_;
  PhysicsSolver solver_;
  std::unordered_map<GameObject*, std::unique_ptr<PhysicsBody>> records_;
  std::vector<PhysicsBody*> bodies_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<uint32_t> retiredSlots_;
  std::unordered_map<uint64_t, PairState> pairs_;
  std::vector<Touch> touches_; // slots; dead ones are reused by later begins
  std::vector<uint32_t> freeTouches_;
  std::unordered_map<b2Contact*, uint32_t> touchOf_; // single-fixture pairs: begin and end only
  std::vector<uint32_t> stayOrder_; // the live records in stay order, while no pair began or ended
  bool stayOrderStale_ = false;
  uint64_t orderMark_ = 0;
  uint64_t bodiesVersion_ = 1; // bumped when any body's receivers or rigidbody change
  // The latest step from whose end on no body has moved (kAwake while one moves).
  uint64_t allRestingSince_ = ~uint64_t{0};
  std::vector<ContactEvent> queue_;
  std::vector<ContactEvent> batch_;
  size_t batchCursor_ = 0;    // the event being delivered
  std::deque<Points> points_; // read contact points (stable while callbacks hold them)
  bool staysPending_ = false; // the last step's stays wait for delivery
  bool deliveringStays_ = false;
  bool staysSnapshot_ = false; // the stays still to deliver have their points read
  uint32_t stayCursor_ = 0;    // the place in stayOrder_ being delivered
  uint64_t stayRound_ = 0;     // counts the steps' stays, and their ends, for points read
  uint64_t epoch_ = 0;         // counts changes to the world made outside the step
  uint64_t batchEpoch_ = 0;
  uint64_t stepIndex_ = 0;
  bool inStep_ = false;
  int holds_ = 0;
  bool dispatching_ = false;
  bool shuttingDown_ = false;
};

} // namespace platform

#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/EngineModule.h"
#include "platform/physics2d/ContactLedger.h"
#include "platform/physics2d/ContactPoint2D.h"
#include "platform/physics2d/PhysicsSolver.h"
#include "platform/physics2d/RaycastHit2D.h"
#include "platform/physics2d/SlotTable.h"
#include "platform/physics2d/SolverCostMeter.h"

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
// Bodies are brought up to date only where code changed something: the setters and the
// transform list their object for the next sync, so a step visits no body that nothing changed.
// The per-step passes (poses, bullets, drawing) visit only the bodies that move: a settled pile
// costs what Box2D's own step costs.
//
// Callbacks are collected while Box2D runs and delivered after the step; stay comes from the
// module's own list of touching pairs, at every step after the enter while either body of the
// pair is awake. Two sleeping bodies, or a sleeping body on a static one, report no stay (nothing
// changes between them until one wakes, and whatever wakes one wakes what it touches).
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
  // The position iterations the last fixed step gave Box2D (see PhysicsSolver).
  int lastPositionIterations() const { return lastPositionIterations_; }
  // Whether the last fixed step left an overlap deeper than the solver allows (see
  // PhysicsSolver::deepOverlapShare): the solver is still clearing one.
  bool deepOverlapLeft() const { return deepRun_ > 0; }
  // From the next step on, also steps two copies of the world with this solver and with `other`
  // and times them (see SolverCostMeter): about three times a step's cost, for measuring only.
  void MeasureSolverCost(PhysicsSolver other);
  SolverCostMeter* solverCostMeter() const { return costMeter_.get(); }

  // Brings the bodies up to date with what code changed since the last step; queries call it.
  void SyncTransforms();
  void SetGravity(Vector2 gravity);
  // After the layer collision matrix changed.
  void RefreshLayerFilters();

  Collider2D* OverlapPoint(Vector2 point, int layerMask);
  RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask);
  int OverlapCircle(Vector2 point, float radius, Collider2D** results, int size, int layerMask);

  // Checks the contact ledger's rules, and that every awake body is visited by the per-step
  // passes; throws std::logic_error naming the first one broken. Debug builds check after every
  // step and every delivery; tests may call it any time.
  void ValidateContacts() const;

  // For tests and profiling: how many bodies the latest sync refreshed (those that code changed
  // since the one before), and how many the per-step passes visit now.
  size_t syncedBodies() const { return syncedBodies_; }
  size_t movingBodies() const { return moving_.size(); }

private:
  friend class Collider2D;
  friend class Rigidbody2D;
  friend class PhysicsBody;
  friend class Collision2D;

  enum class EventKind : uint8_t {
    CollisionEnter,
    CollisionStay,
    CollisionExit,
    TriggerEnter,
    TriggerExit
  };
  using Handle = SlotTable<Collider2D>::Handle;
  using Touch = ContactLedger::Touch;
  // One begin or end to deliver. Its contact points are read from the Box2D contacts only when a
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

  // Bodies (Physics2DBodies.cpp): the registry of objects in the world, the sync of what code
  // changed into Box2D before a step, and the poses written back after it.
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
  // SyncTransforms, and with a step's dt also the bullet flags of the moving bodies.
  void SyncBodies(float bulletDt);
  void SyncBody(PhysicsBody& record);
  void StepWorld(float dt);
  static void UpdateBullet(b2Body& body, float extent, float dt);
  // Lists the bodies that Box2D woke in the step, then writes the poses of the moving ones.
  void ListWoken();
  void WriteBackPoses();
  // Lists a body for the next sync (a setter or its transform changed it).
  void MarkChanged(PhysicsBody& record);
  // Lists a body for the per-step passes; Wake also wakes it in Box2D.
  void MarkMoving(PhysicsBody& record);
  void Wake(PhysicsBody& record);
  void ValidateBodies() const;

  // Collection (Physics2DModule.cpp): Box2D's callbacks only note what happened, in the ledger
  // and the queue of events.
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;

  // Delivery (Physics2DDelivery.cpp), after the step or after the change that ended contacts:
  //   DeliverWhenIdle  delivers unless a change, a step or a delivery is under way;
  //   DeliverAll       rounds of DeliverEvents (begins and ends, in order) then DeliverStays,
  //                    until callbacks queue nothing more;
  //   DeliverStays     one stay per touching pair with a body awake, in the ledger's order, on
  //                    the fast path while no callback changed the world, else through
  //                    DeliverStayChecked;
  //   Call*Hooks       the hooks of one side's components that asked for them.
  ContactEvent& Queue(EventKind kind, Collider2D& a, Collider2D& b);
  // Called before anything that may end or move contacts.
  void BeforeWorldChange();
  void DeliverWhenIdle();
  void DeliverAll();
  void DeliverEvents();
  void DeliverEvent(const ContactEvent& event);
  void DeliverStays();
  // The step's touching pair reports a stay: it touched before the step and a body is awake.
  bool StayDue(const Touch& touch) const;
  void DeliverStayChecked(uint32_t index);
  void ReadBodies(Touch& touch);
  void CountPoints(Touch& touch);
  // The one place a Collision2D is filled: as `self` receives it from `other`.
  void FillCollision(Collision2D& collision, Collider2D& self, Rigidbody2D* selfBody,
                     Collider2D& other, Rigidbody2D* otherBody, bool selfIsB) const;
  void CallCollisionHooks(Collider2D& self, PhysicsBody* record, const Collision2D& collision,
                          EventKind kind);
  void CallTriggerHooks(Collider2D& self, Collider2D& other, bool enter);
  static bool Participating(const Collider2D& collider);
  void ReadPoints(ContactEvent& event);
  // Adds a touching Box2D contact to what an event reads its points from (two at most).
  static void AddContact(ContactEvent& event, b2Contact* contact, bool flip);
  // The contacts of a touching pair as an event reads them (at most two, four points).
  static void Gather(const Touch& touch, ContactEvent& out);
  Points& TouchPoints(Touch& touch);
  const ContactPoint2D& ContactOf(const Collision2D& collision, int index);
  void CheckInDebug() const;

  // Handles of colliders (SlotTable.h).
  void AllocateSlot(Collider2D& collider);
  void RetireSlot(Collider2D& collider);

  std::unique_ptr<b2World> world_;
  PhysicsSolver solver_;
  int deepRun_ = 0; // steps in a row that left an overlap deeper than the solver allows
  int lastPositionIterations_ = 0;
  std::unique_ptr<SolverCostMeter> costMeter_;
  // Bodies.
  std::unordered_map<GameObject*, std::unique_ptr<PhysicsBody>> records_;
  std::vector<PhysicsBody*> bodies_;
  std::vector<PhysicsBody*> changed_; // what the next sync refreshes
  std::vector<PhysicsBody*> moving_;  // awake, or still to settle their drawing pose
  size_t awakeAfterStep_ = 0;         // bodies awake when the latest step ended
  size_t movableBodies_ = 0;          // bodies not static, counted again after a change of type
  bool movableStale_ = true;
  size_t syncedBodies_ = 0;
  uint64_t bodiesVersion_ = 1; // bumped when any body's receivers or rigidbody change
  uint64_t stepIndex_ = 0;
  // Contacts.
  SlotTable<Collider2D> colliders_;
  ContactLedger ledger_;
  // Delivery.
  std::vector<ContactEvent> queue_;
  std::vector<ContactEvent> batch_;
  size_t batchCursor_ = 0;    // the event being delivered
  std::deque<Points> points_; // read contact points (stable while callbacks hold them)
  bool staysPending_ = false; // the last step's stays wait for delivery
  bool deliveringStays_ = false;
  bool staysSnapshot_ = false; // the stays still to deliver have their points read
  uint32_t stayCursor_ = 0;    // the place in the stay order being delivered
  uint64_t stayRound_ = 0;     // counts the steps' stays, and their ends, for points read
  uint64_t epoch_ = 0;         // counts changes to the world made outside the step
  uint64_t batchEpoch_ = 0;
  uint64_t deliveryRound_ = 0; // counts the batches delivered, for collisions kept past theirs
  bool inStep_ = false;
  int holds_ = 0;
  bool dispatching_ = false;
  bool shuttingDown_ = false;
};

} // namespace platform

/*
 * Runs the fixed step and collects the contacts Box2D reports during it. FixedStep syncs the
 * bodies, steps the world, writes the poses back and only then lets callbacks out through
 * DeliverWhenIdle. While Box2D runs, BeginContact and EndContact just update the ledger and queue
 * events, because the world is locked inside its own callbacks. A live Hold or inStep_ keeps
 * delivery back until the module's state is whole.
 */
#include "platform/physics2d/Physics2DModule.h"

#include <chrono>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/physics2d/Box2DGlue.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/Physics2D.h"
#include "platform/physics2d/PhysicsBody.h"
#include "platform/physics2d/Rigidbody2D.h"

namespace platform {

Physics2DModule::Hold::Hold(Physics2DModule& module) : module_(module) { ++module_.holds_; }

Physics2DModule::Hold::~Hold() {
  // Holds nest: with two alive the count goes 2, 1, 0, and only the last one to end delivers.
  if (--module_.holds_ == 0) module_.DeliverWhenIdle();
}

Physics2DModule::Physics2DModule() {
  world_ = std::make_unique<b2World>(glue::ToB2(Physics2D::gravity()));
  world_->SetContactListener(this);
  world_->SetContactFilter(this);
}

Physics2DModule::~Physics2DModule() {
  // Components outliving the module (never the case inside an engine) must not reach it.
  for (auto& [object, record] : records_) {
    for (Collider2D* c : record->colliders) {
      c->body_ = nullptr;
      c->attached_ = false;
      c->fixtures_.clear();
    }
    if (record->rigidbody) record->rigidbody->body_ = nullptr;
    // A watcher that is not this record is left in place.
    if (object->watcher() == record.get()) object->setWatcher(nullptr);
  }
  // world_ is a member, destroyed after this body runs, so it must not keep pointers to the
  // module.
  world_->SetContactListener(nullptr);
  world_->SetContactFilter(nullptr);
}

Physics2DModule* Physics2DModule::Find() {
  Engine* engine = Engine::TryCurrent();
  return engine ? engine->GetModule<Physics2DModule>() : nullptr;
}

Physics2DModule& Physics2DModule::Require() {
  if (Physics2DModule* m = Find()) return *m;
  throw std::runtime_error(
      "No Physics2DModule in the engine: add it with AddModule<platform::Physics2DModule>()");
}

// From here on DeliverWhenIdle drops queued events instead of calling components.
void Physics2DModule::OnShutdown() { shuttingDown_ = true; }

void Physics2DModule::FixedStep(float dt) {
  SyncBodies(dt);
  // Raised before the world steps, so a pair begun in step 7 is stamped 7: StayDue skips it in
  // that step and its first stay comes in step 8.
  ++stepIndex_;
  inStep_ = true;
  StepWorld(dt);
  inStep_ = false;
  WriteBackPoses();
  if (ledger_.orderStale()) ledger_.OrderStays(*world_);
  CheckInDebug();
  // Set before delivery, since DeliverAll runs for pending stays even with an empty queue. The new
  // round makes points cached in a Touch stale, and clearing the snapshot lets BeforeWorldChange
  // read them again.
  staysPending_ = true;
  staysSnapshot_ = false;
  stayCursor_ = 0;
  ++stayRound_;
  DeliverWhenIdle();
}

// Sub-steps share the step's callbacks: contacts that begin and end within it are collected as
// in one longer step.
void Physics2DModule::StepWorld(float dt) {
  if (!costMeter_) {
    lastPositionIterations_ = StepWithSolver(*world_, solver_, dt, deepRun_);
    return;
  }
  // Measured before the real step, while the world is still in its starting state, and kept
  // outside the timed span.
  costMeter_->Measure(*world_, solver_, deepRun_, dt);
  const auto started = std::chrono::steady_clock::now();
  lastPositionIterations_ = StepWithSolver(*world_, solver_, dt, deepRun_);
  costMeter_->AddWorldStep(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void Physics2DModule::MeasureSolverCost(PhysicsSolver other) {
  costMeter_ = std::make_unique<SolverCostMeter>(
      other, [this](b2Fixture* a, b2Fixture* b) { return ShouldCollide(a, b); });
}

void Physics2DModule::SetSolver(PhysicsSolver solver) {
  solver.velocityIterations = std::max(solver.velocityIterations, 1);
  solver.positionIterations = std::max(solver.positionIterations, 1);
  solver.subSteps = std::max(solver.subSteps, 1);
  solver.rollingResistance = std::max(solver.rollingResistance, 0.0f);
  solver.deepPositionIterations = std::max(solver.deepPositionIterations, 1);
  solver.deepOverlapShare = std::max(solver.deepOverlapShare, 0.0f);
  solver.maxSlowCorrection = std::max(solver.maxSlowCorrection, 0.0f);
  solver_ = solver;
  // The run was counted against the old settings, so it starts over.
  deepRun_ = 0;
}

// With no step ahead, a dt of 0 leaves the bullet flags out of the sync.
void Physics2DModule::SyncTransforms() { SyncBodies(0); }

void Physics2DModule::SetGravity(Vector2 gravity) {
  world_->SetGravity(glue::ToB2(gravity));
  // Box2D does not wake sleepers when gravity changes, so a resting body would ignore the new
  // value.
  for (PhysicsBody* record : bodies_)
    if (record->IsDynamic()) Wake(*record);
}

void Physics2DModule::RefreshLayerFilters() {
  for (PhysicsBody* record : bodies_) {
    // Refilter only flags the contacts; Box2D asks ShouldCollide again in the next step.
    for (b2Fixture* f = record->body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    record->WakeOverlapping();
  }
}

// Replaces Box2D's category and mask test entirely. Both colliders must have a record, as body_ is
// not checked.
bool Physics2DModule::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  const PhysicsBody* a = glue::ColliderOf(fixtureA)->body_;
  const PhysicsBody* b = glue::ColliderOf(fixtureB)->body_;
  return Physics2D::LayersCollide(a->layer, b->layer);
}

void Physics2DModule::BeginContact(b2Contact* contact) {
  Collider2D* a = glue::ColliderOf(contact->GetFixtureA());
  Collider2D* b = glue::ColliderOf(contact->GetFixtureB());
  // A begin wakes both bodies.
  MarkMoving(*a->body_);
  MarkMoving(*b->body_);
  const ContactLedger::Change change = ledger_.Begin(contact, *a, *b, stepIndex_);
  // Colliders with several fixtures can touch through several contacts; only a contact that
  // changes the pair's state queues an event.
  if (!change.pairChanged) return;
  ContactEvent& event =
      Queue(change.sensor ? EventKind::TriggerEnter : EventKind::CollisionEnter, *a, *b);
  if (!change.sensor) AddContact(event, contact, false);
}

// Box2D also calls this outside the step, when a touching fixture or body is destroyed or
// disabled. The exit takes no contact points, as the contact may be about to go.
void Physics2DModule::EndContact(b2Contact* contact) {
  Collider2D* a = glue::ColliderOf(contact->GetFixtureA());
  Collider2D* b = glue::ColliderOf(contact->GetFixtureB());
  // An end in the step wakes both bodies.
  MarkMoving(*a->body_);
  MarkMoving(*b->body_);
  const ContactLedger::Change change = ledger_.End(contact, *a, *b);
  if (change.pairChanged)
    Queue(change.sensor ? EventKind::TriggerExit : EventKind::CollisionExit, *a, *b);
}

void Physics2DModule::ValidateContacts() const {
  ledger_.Validate();
  ValidateBodies();
}

void Physics2DModule::CheckInDebug() const {
#ifndef NDEBUG
  ValidateContacts();
#endif
}

// Events keep this handle beside the raw pointer, so DeliverEvent can still look the collider up
// after the world has changed.
void Physics2DModule::AllocateSlot(Collider2D& collider) {
  collider.handle_ = colliders_.Add(collider);
}

void Physics2DModule::RetireSlot(Collider2D& collider) {
  // Queued exits may still name the collider: its slot resolves until the queue is empty.
  colliders_.Retire(collider.handle_);
}

} // namespace platform

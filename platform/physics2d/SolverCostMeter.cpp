/*
 * Times two solver settings on the same scene, without stepping the followed world. Measure first
 * brings two private copies of that world into line with it, then steps one with the solver passed
 * in and the other with the solver given at construction, adding each duration to its own total.
 * Both copies keep their bodies and contacts between calls, and both ask the same filter which
 * fixtures may touch. Seconds for the followed world's own step are not measured here but handed
 * in through AddWorldStep.
 */
#include "platform/physics2d/SolverCostMeter.h"

#include <box2d/box2d.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// A world that follows another: its bodies are made, rebuilt and removed as the other's are, and
// set to their poses, speeds and sleep before each step. Its contacts stay from one step to the
// next, as the followed world's do, so Box2D warm-starts them alike.
class SolverCostMeter::Copy : private b2ContactFilter {
public:
  // The filter is kept by reference and must outlive the copy. Zero gravity is only a start value:
  // Follow sets the source's.
  explicit Copy(const Filter& filter) : filter_(filter), world_(b2Vec2{0, 0}) {
    world_.SetContactFilter(this);
  }

  b2World& world() { return world_; }

  void Follow(b2World& source) {
    ++pass_;
    world_.SetGravity(source.GetGravity());
    world_.SetAllowSleeping(source.GetAllowSleeping());
    world_.SetWarmStarting(source.GetWarmStarting());
    world_.SetContinuousPhysics(source.GetContinuousPhysics());
    world_.SetSubStepping(source.GetSubStepping());
    for (b2Body* body = source.GetBodyList(); body; body = body->GetNext()) Follow(*body);
    // A body without this pass's stamp was not in the source's list, so its copy goes. Its key may
    // be the address of a destroyed body and is not dereferenced.
    for (auto it = bodies_.begin(); it != bodies_.end();) {
      if (it->second.seen == pass_) {
        ++it;
        continue;
      }
      world_.DestroyBody(it->second.body);
      it = bodies_.erase(it);
    }
  }

private:
  struct Body {
    b2Body* body = nullptr;
    std::vector<uint64_t> shape; // what its fixtures were made from (see Describe)
    uint64_t seen = 0;
  };

  // Replaces Box2D's own category and mask test. The filter is given the source's fixtures, so it
  // needs to know nothing of the copies.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    return filter_(Source(*a), Source(*b));
  }

  // Rebuild stores the source fixture's address in the copy's user data; this reads it back.
  static b2Fixture* Source(b2Fixture& copy) {
    return reinterpret_cast<b2Fixture*>(copy.GetUserData().pointer);
  }

  // The bit pattern makes the comparison exact and lets a NaN equal itself, which would otherwise
  // force a rebuild at every step.
  static void Add(std::vector<uint64_t>& out, float value) {
    out.push_back(std::bit_cast<uint32_t>(value));
  }
  static void Add(std::vector<uint64_t>& out, b2Vec2 v) {
    Add(out, v.x);
    Add(out, v.y);
  }

  // Everything a body's fixtures are made from, the fixtures themselves included: a fixture made
  // again with the same values is a new one, which the copy's filter must be able to name.
  static void Describe(const b2Body& body, std::vector<uint64_t>& out) {
    out.clear();
    for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
      out.push_back(reinterpret_cast<uintptr_t>(f));
      // The lowest bit tells sensors from solids and the type sits above it: a circle (0) as a
      // sensor gives 1, a solid polygon (2) gives 4.
      out.push_back(static_cast<uint64_t>(f->GetType()) << 1 | (f->IsSensor() ? 1 : 0));
      Add(out, f->GetFriction());
      Add(out, f->GetRestitution());
      Add(out, f->GetRestitutionThreshold());
      Add(out, f->GetDensity());
      const b2Shape* shape = f->GetShape();
      Add(out, shape->m_radius);
      switch (shape->GetType()) {
      case b2Shape::e_circle:
        Add(out, static_cast<const b2CircleShape*>(shape)->m_p);
        break;
      case b2Shape::e_edge: {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        for (b2Vec2 v : {edge->m_vertex0, edge->m_vertex1, edge->m_vertex2, edge->m_vertex3})
          Add(out, v);
        out.push_back(edge->m_oneSided ? 1 : 0);
        break;
      }
      case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        for (int i = 0; i < polygon->m_count; ++i) Add(out, polygon->m_vertices[i]);
        break;
      }
      case b2Shape::e_chain: {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        for (int i = 0; i < chain->m_count; ++i) Add(out, chain->m_vertices[i]);
        break;
      }
      case b2Shape::e_typeCount:
        break;
      }
    }
  }

  // Destroying fixtures also drops their contacts and the warm-start impulses in them, so this
  // runs only when the description has changed. CreateFixture clones the shape, so the source
  // keeps its own.
  void Rebuild(const b2Body& source, b2Body& copy) {
    while (b2Fixture* f = copy.GetFixtureList()) copy.DestroyFixture(f);
    for (const b2Fixture* f = source.GetFixtureList(); f; f = f->GetNext()) {
      b2FixtureDef def;
      def.shape = f->GetShape();
      def.friction = f->GetFriction();
      def.restitution = f->GetRestitution();
      def.restitutionThreshold = f->GetRestitutionThreshold();
      def.density = f->GetDensity();
      def.isSensor = f->IsSensor();
      def.filter = f->GetFilterData();
      def.userData.pointer = reinterpret_cast<uintptr_t>(f);
      copy.CreateFixture(&def);
    }
  }

  void Follow(b2Body& source) {
    // A body seen for the first time gets an empty entry here, and its Box2D body just below.
    Body& entry = bodies_[&source];
    if (!entry.body) {
      b2BodyDef def;
      def.type = source.GetType();
      def.position = source.GetPosition();
      def.angle = source.GetAngle();
      entry.body = world_.CreateBody(&def);
    }
    b2Body& copy = *entry.body;
    entry.seen = pass_;
    if (copy.GetType() != source.GetType()) copy.SetType(source.GetType());
    Describe(source, scratch_);
    if (scratch_ != entry.shape) {
      Rebuild(source, copy);
      // Swapping keeps the new description and leaves the old buffer to be reused; Describe clears
      // it first.
      entry.shape.swap(scratch_);
    }
    // Comes after the type and the fixtures, since changing either makes Box2D work the mass out
    // again from densities, which would lose a mass set by hand. Box2D ignores SetMassData on
    // bodies that are not dynamic.
    if (source.GetType() == b2_dynamicBody) {
      b2MassData have, want;
      copy.GetMassData(&have);
      source.GetMassData(&want);
      if (have.mass != want.mass || have.I != want.I || have.center.x != want.center.x ||
          have.center.y != want.center.y)
        copy.SetMassData(&want);
    }
    if (copy.IsEnabled() != source.IsEnabled()) copy.SetEnabled(source.IsEnabled());
    copy.SetBullet(source.IsBullet());
    copy.SetFixedRotation(source.IsFixedRotation());
    copy.SetGravityScale(source.GetGravityScale());
    copy.SetLinearDamping(source.GetLinearDamping());
    copy.SetAngularDamping(source.GetAngularDamping());
    copy.SetSleepingAllowed(source.IsSleepingAllowed());
    // SetTransform also updates the broad phase, so a copy that already has the source's pose is
    // left alone.
    const b2Vec2 p = source.GetPosition();
    if (copy.GetPosition().x != p.x || copy.GetPosition().y != p.y ||
        copy.GetAngle() != source.GetAngle())
      copy.SetTransform(p, source.GetAngle());
    // A speed other than zero wakes a body, so the sleep state is set after the speeds.
    copy.SetLinearVelocity(source.GetLinearVelocity());
    copy.SetAngularVelocity(source.GetAngularVelocity());
    // Only a change: waking an awake body would restart its count toward sleep.
    if (copy.IsAwake() != source.IsAwake()) copy.SetAwake(source.IsAwake());
  }

  const Filter& filter_;
  b2World world_;
  std::unordered_map<const b2Body*, Body> bodies_;
  uint64_t pass_ = 0;
  std::vector<uint64_t> scratch_;
};

// The copies are given the member, not the parameter, which has been moved from by then.
SolverCostMeter::SolverCostMeter(PhysicsSolver other, Filter filter)
    : other_(other), filter_(std::move(filter)), own_(std::make_unique<Copy>(filter_)),
      otherCopy_(std::make_unique<Copy>(filter_)) {}

// Defined here because destroying the copies needs the complete Copy type, which only this file
// has.
SolverCostMeter::~SolverCostMeter() = default;

void SolverCostMeter::Measure(b2World& world, const PhysicsSolver& solver, int deepRun, float dt) {
  using Clock = std::chrono::steady_clock;
  // Both copies are brought into line before either clock starts, so the copying is not counted.
  own_->Follow(world);
  otherCopy_->Follow(world);
  // A local count, so the caller's is left as it was. The other solver keeps its own count in
  // otherRun_ from call to call, since its steps may leave deep overlaps where this one's do not.
  int ownRun = deepRun;
  auto stepOwn = [&] {
    const auto t0 = Clock::now();
    StepWithSolver(own_->world(), solver, dt, ownRun);
    figures_.ownSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  auto stepOther = [&] {
    const auto t0 = Clock::now();
    StepWithSolver(otherCopy_->world(), other_, dt, otherRun_);
    figures_.otherSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  // The order alternates, so that any gain from running second, such as warm caches, is shared:
  // step 0 runs own first, step 1 the other.
  if (figures_.steps % 2 == 0) {
    stepOwn();
    stepOther();
  } else {
    stepOther();
    stepOwn();
  }
  ++figures_.steps;
}

b2World& SolverCostMeter::ownCopy() { return own_->world(); }

void SolverCostMeter::AddWorldStep(double seconds) { figures_.worldSeconds += seconds; }

} // namespace platform

#pragma once

class b2World;

namespace platform {

// How hard the physics works at each fixed step, for one run of the engine: the step is split
// into `subSteps` equal Box2D steps, each with these iteration counts. `rollingResistance` (0:
// none) is a rolling-resistance coefficient: a touching circle feels a torque of
// rollingResistance × m × |g| × r against its spin, as a real round body that is not a perfect
// circle stops rolling on flat ground while it still rolls down any slope whose gradient is
// steeper than about that coefficient.
//
// Position correction is paid for where it is needed: after a step that left two shapes
// overlapping by more than `deepOverlapShare` of the smaller one's radius (circles only; 0:
// never), the next step runs twice `positionIterations`, and the count doubles with every further
// step the overlap outlasts, up to `deepPositionIterations`. Box2D corrects a fifth of an overlap
// per iteration and stops early only when every contact of an island is shallow, so a constant
// high count costs a tall pile every step, while a jam is rare and a knock is gone in a step.
// Box2D itself runs `positionIterations`; the rounds beyond go to the circles alone
// (ContinuePositionCorrection), which are what a pile is made of.
//
// Box2D's position correction moves bodies without giving them speed: a slow body (under
// `slowSpeed`) that it would move farther than `maxSlowCorrection` in one Box2D step is moved
// that far only, toward where the correction put it, and the rest of the overlap is cleared in
// the next steps. A resting pile pushed by a jam then moves at a pace the eye follows instead of
// jumping. 0: no limit.
struct PhysicsSolver {
  int velocityIterations = 8;
  int positionIterations = 3;
  int subSteps = 1;
  float rollingResistance = 0;
  int deepPositionIterations = 3;
  float deepOverlapShare = 0;
  float maxSlowCorrection = 0;
  float slowSpeed = 1;
};

// Brakes the spin of every awake dynamic body that touches another and carries a circle by that
// torque over dt, never past standstill.
void ApplyRollingResistance(b2World& world, float rollingResistance, float dt);

// Whether two touching solid fixtures of the world, one of them a circle and one of them awake,
// overlap by more than `share` of the smallest circle's radius among them.
bool HasDeepOverlap(b2World& world, float share);

// The position iterations of a step that follows `deepRun` steps in a row that left a deep
// overlap.
int DeepPositionIterations(const PhysicsSolver& solver, int deepRun);

// Box2D's position correction continued for up to `iterations` more rounds, after a step, over
// the touching contacts of awake circles (each a body whose solid shapes are circles about its
// centre of mass) with each other and with whatever holds still, in Box2D's own contact order,
// until every one of them is shallow as Box2D counts it (3 linear slops). For such bodies Box2D's
// rounds move centres along contact normals and turn nothing, so these are its rounds without its
// per-contact transforms and rotations, at a fraction of their cost. One difference: they come
// after Box2D's time-of-impact pass, which sets a body pushed into the floor or a wall back where
// it touched; so against what holds still they correct three quarters of an overlap a round, as
// that pass does, instead of a fifth. Contacts of any other moving shape are left as the step
// left them. Whether it moved a body.
bool ContinuePositionCorrection(b2World& world, int iterations);
// The seconds this thread has spent in those rounds so far: with Box2D's own profile of its step,
// what the solver costs (timed only in steps that run any).
double CircleRoundSeconds();

// One Box2D step of dt with these position iterations and the solver's other settings, rolling
// resistance after it; whether it left a deep overlap.
bool StepPart(b2World& world, const PhysicsSolver& solver, float dt, int positionIterations);

// One fixed step of the world as the solver says: its sub-steps, each with rolling resistance.
// `deepRun` carries from step to step how many steps in a row left a deep overlap. Returns the
// position iterations of its last Box2D step.
int StepWithSolver(b2World& world, const PhysicsSolver& solver, float dt, int& deepRun);

} // namespace platform

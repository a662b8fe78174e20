#pragma once

class b2World;

namespace platform {

// How hard the physics works at each fixed step, for one run of the engine: the step is split
// into `subSteps` equal Box2D steps, each with these iteration counts. `rollingResistance` (0:
// none) is a rolling-resistance coefficient: a touching circle feels a torque of
// rollingResistance × m × |g| × r against its spin, as a real round body that is not a perfect
// circle stops rolling on flat ground while it still rolls down any slope whose gradient is
// steeper than about that coefficient.
struct PhysicsSolver {
  int velocityIterations = 8;
  int positionIterations = 3;
  int subSteps = 1;
  float rollingResistance = 0;
};

// Brakes the spin of every awake dynamic body that touches another and carries a circle by that
// torque over dt, never past standstill.
void ApplyRollingResistance(b2World& world, float rollingResistance, float dt);

} // namespace platform

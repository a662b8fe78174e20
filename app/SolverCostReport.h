#pragma once

namespace fruitmerge {

// With --solver-cost: the scene's solver is timed against the plain Box2D one (8 velocity and 3
// position iterations, nothing more) on copies of the very same world states, step by step.
void StartSolverCostMeter();
// Prints one line "solver cost on the same states: ..." (nothing when the meter never started).
void PrintSolverCost();

} // namespace fruitmerge

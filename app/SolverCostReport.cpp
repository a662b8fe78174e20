#include "app/SolverCostReport.h"

#include <cstdio>

#include "platform/physics2d/Physics2DModule.h"

namespace fruitmerge {

void StartSolverCostMeter() {
  // The module's defaults are Box2D's own: 8 velocity and 3 position iterations, one sub-step,
  // no rolling resistance, no deep-overlap iterations, no limit on the correction.
  if (auto* physics = platform::Physics2DModule::Find())
    physics->MeasureSolverCost(platform::PhysicsSolver{});
}

void PrintSolverCost() {
  const auto* physics = platform::Physics2DModule::Find();
  const auto* meter = physics ? physics->solverCostMeter() : nullptr;
  if (!meter || meter->figures().steps == 0) return;
  const auto& f = meter->figures();
  const double perStep = 1e6 / static_cast<double>(f.steps);
  std::printf("solver cost on the same states: %ld steps, this run's solver %.2f us a step, the "
              "plain solver %.2f us a step, ratio %.4f; the world's own steps %.2f us a step\n",
              f.steps, f.ownSeconds * perStep, f.otherSeconds * perStep,
              f.otherSeconds > 0 ? f.ownSeconds / f.otherSeconds : 0.0, f.worldSeconds * perStep);
  std::fflush(stdout);
}

} // namespace fruitmerge

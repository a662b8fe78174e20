#pragma once

#include <functional>
#include <memory>

#include "platform/physics2d/PhysicsSolver.h"

class b2Fixture;
class b2World;

namespace platform {

// What two solvers cost on the very same states. Before each fixed step of a world, two copies of
// its bodies (shapes, materials, poses, speeds, sleep) are brought to the state the step starts
// from and stepped once each, one with the world's own solver and one with another; their outcome
// is thrown away and only the time each took is kept. Two runs of a game with different solvers
// play different rounds (the solver changes where every fruit ends up), so their times also tell
// how full each bowl got; these copies do the same work on both sides. The copies take the order
// of their steps in turns, so that neither always finds the other's data in the cache.
class SolverCostMeter {
public:
  // Whether two fixtures of the measured world may touch (its contact filter).
  using Filter = std::function<bool(b2Fixture*, b2Fixture*)>;

  struct Figures {
    long steps = 0;
    double ownSeconds = 0;   // the copy stepped with the world's own solver
    double otherSeconds = 0; // the copy stepped with the other solver
    double worldSeconds = 0; // the measured world's own steps, as told by AddWorldStep
  };

  SolverCostMeter(PhysicsSolver other, Filter filter);
  ~SolverCostMeter();

  // Steps both copies from the world's present state: `solver` and `deepRun` are what the world's
  // own coming step uses.
  void Measure(b2World& world, const PhysicsSolver& solver, int deepRun, float dt);
  // What the world's own step took, to set beside its copy's.
  void AddWorldStep(double seconds);

  const Figures& figures() const { return figures_; }
  const PhysicsSolver& other() const { return other_; }
  // For tests: the copy stepped with the world's own solver.
  b2World& ownCopy();

private:
  class Copy;
  PhysicsSolver other_;
  Filter filter_;
  std::unique_ptr<Copy> own_;
  std::unique_ptr<Copy> otherCopy_;
  int otherRun_ = 0; // the other copy's own count of steps in a row left deep
  Figures figures_;
};

} // namespace platform

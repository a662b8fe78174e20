#pragma once

#include <cstdio>
#include <string>

#include "platform/engine/EngineModule.h"
#include "platform/engine/Ref.h"

namespace platform {
class Text;
}
namespace game {
class GBowl;
}

namespace fruitmerge {

// Writes the game's state after physics steps as JSON lines, one object per line: the step, the
// game time, the score label, whether a round runs, every fruit (id, kind, centre, radius as drawn
// and as simulated, velocity, sleeping, its merge and growth state) and the bowl's inner walls
// and floor. For bug reports, balancing and measuring; the format is described in the README.
class GameTrace : public platform::EngineModule {
public:
  // Throws std::runtime_error when the file cannot be opened. `every` > 0: write every Nth step.
  GameTrace(const std::string& path, int every);
  ~GameTrace() override;
  GameTrace(const GameTrace&) = delete;
  GameTrace& operator=(const GameTrace&) = delete;

  void FixedStep(float dt) override;
  void OnShutdown() override;

private:
  void WriteStep();

  std::FILE* file_ = nullptr;
  int every_ = 1;
  long step_ = 0;
  double time_ = 0;
  std::string line_;
  platform::Ref<platform::Text> score_;
  platform::Ref<game::GBowl> bowl_;
};

} // namespace fruitmerge

#pragma once

#include <random>
#include <vector>

#include "platform/engine/Ref.h"
#include "platform/engine/Vector.h"

namespace platform {
class Engine;
}
namespace game {
class GFruit;
}

namespace fruitmerge {

// Plays the game through pointer events, like a player: presses start, aims each fruit where a
// fruit of its kind lies on top of the pile, drags and releases. Stays on each end screen until
// the score has counted up, then prints the round's line with the score the HUD shows.
class AutoPlayer {
public:
  // waitEvery > 0: after every waitEvery-th drop the bot waits until the pile rests (at most
  // kMaxWaitSeconds), as a player who watches the pile settle.
  // The bot aims with a generator of its own, seeded by `aimSeed`: the game's shared generator
  // then sees the same draws whether the bot plays or a recording of it is replayed.
  explicit AutoPlayer(int rounds, int waitEvery = 0, unsigned long long aimSeed = 0)
      : roundsWanted_(rounds), waitEvery_(waitEvery), aim_(aimSeed) {}

  void BeforeFrame(platform::Engine& engine);
  void AfterFrame(platform::Engine& engine);
  // Once the last wanted round's line is printed.
  bool finished() const { return done_; }
  void PrintSummary() const;

  struct Round {
    int score;
    int merges;
    int dropped;
    double seconds;
  };
  const std::vector<Round>& rounds() const { return rounds_; }

private:
  void PressButton(platform::Engine& engine, const char* name);
  float ChooseTarget(const game::GFruit& waiting) const;
  bool Waiting();
  float AimRange(float min, float max) const;

  int roundsWanted_;
  int waitEvery_ = 0;
  mutable std::mt19937_64 aim_;
  double waitUntil_ = -1; // the wait's end at the latest; -1 while not waiting
  double stillSince_ = -1;
  std::vector<Round> rounds_;
  // The gesture in progress: frames left of the drag toward the target.
  int gestureFrame_ = -1;
  platform::Vector2 from_, to_;
  int cooldown_ = 0;
  bool wasPlaying_ = false;
  bool ending_ = false;
  double endedAfter_ = 0;
  double endScreenAt_ = -1; // when the end screen of the round being ended opened
  bool done_ = false;
  double roundStart_ = 0;
  int merges_ = 0;
  int dropped_ = 0;
  platform::Ref<game::GFruit> lastWaiting_;
  std::vector<platform::Ref<game::GFruit>> absorbed_;
};

} // namespace fruitmerge

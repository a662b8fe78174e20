#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/engine/EngineModule.h"
#include "platform/engine/Ref.h"

namespace platform {
class GameObject;
}
namespace game {
class GBowl;
}

namespace fruitmerge {

// What one fruit looks like in a physics step, with every number rounded to the 4 decimals the
// trace writes, so that figures measured here are those measured from the trace.
struct FruitSample {
  long id = 0;
  int kind = 0;
  double x = 0, y = 0, r = 0, rSim = 0, vx = 0, vy = 0;
  enum class State { Waiting, Thrown, Absorbed } state = State::Thrown;
  bool free = false; // free to merge ("merge":"free" in the trace)
  bool growing = false;
};

// The figures of a run that `tools/trace/fruit-trace-report.py --json` gives for its trace, and
// the round's own (score, largest kind, what ended it), measured as the game plays: a balancing
// run needs no trace. The same rules as the report's, step by step; a test holds them equal.
class RoundFigures : public platform::EngineModule {
public:
  RoundFigures();

  void FixedStep(float dt) override;

  // The round as the bot counted it, when it played one to its end.
  struct BotRound {
    int score = 0, merges = 0, drops = 0;
    double seconds = 0;
  };
  // One JSON object: the round's figures and, under "feel", the trace report's.
  std::string Json(const std::optional<BotRound>& bot) const;

private:
  struct Bowl {
    double left = 0, right = 0, floor = 0;
  };
  struct OpenOverlap {
    double start = 0, last = 0, share = 0;
    bool growth = false;
  };
  struct PendingDrop {
    double at = 0;
    long id = 0;
    std::optional<double> landedAt;
  };
  using Pair = std::pair<long, long>;

  void Sample(std::vector<FruitSample>& fruits, std::optional<Bowl>& bowl);
  void Measure(double now, bool running, const std::optional<Bowl>& bowl,
               std::vector<FruitSample>& all);
  void MeasureRound(double now, bool running, const std::vector<FruitSample>& all);
  std::string FeelJson() const;

  long step_ = 0;
  double time_ = 0;
  platform::Ref<game::GBowl> bowl_;
  // Kept between steps for their memory.
  std::vector<FruitSample> fruits_;
  std::vector<const platform::GameObject*> growingObjects_;
  std::vector<std::pair<long, long>> deepNow_, touchNow_;

  // The trace report's state.
  long steps_ = 0;
  bool prevRunning_ = false;
  std::map<Pair, OpenOverlap> openDeep_;
  std::map<Pair, int> touching_;
  std::set<Pair> reportedMissed_;
  std::optional<PendingDrop> pendingDrop_;
  std::unordered_set<long> seenThrown_;
  std::set<long> outside_;
  struct Overlaps {
    std::vector<std::pair<double, double>> deep; // seconds, deepest share
    std::vector<double> growth;
    long growthUnsettled = 0;
    void Close(const OpenOverlap& o);
  } overlaps_;
  long missed_ = 0;
  std::vector<double> rest_, restLanded_;
  long restCensored_ = 0;

  // The round's own, over the steps a round runs.
  int largestKind_ = 0;
  std::optional<int> topKind_;
  bool wasRunning_ = false, ended_ = false;
  std::optional<double> firstRunning_;
  double lastRunning_ = 0;
  int score_ = 0;
  std::unordered_set<long> thrownIds_, absorbedIds_;
};

} // namespace fruitmerge

/*
 * Measures a round while it is played. Each physics step advances the clock, samples the live
 * fruits and the bowl once, and hands that sample to two measurers that share no state: one for
 * the round itself (score, largest kind, end), one for how it feels (rest times, overlaps, missed
 * merges). Both carry state from step to step, so steps must arrive in order. The JSON methods
 * only read that state, and can be called in the middle of a round.
 */
#include "app/RoundFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GameManager.h"
#include "game/ScaleTo.h"
#include "platform/engine/Engine.h"
#include "platform/physics2d/Rigidbody2D.h"

namespace fruitmerge {

using namespace platform;

namespace {

// The report's thresholds (tools/trace/fruit-trace-report.py).
constexpr double kDepthShare = 0.10;
// Exclusive: a deep overlap of exactly this length is still dropped.
constexpr double kDeepSeconds = 1.0;
constexpr double kGrowthSettleSeconds = 0.5;
// A pair counts as a missed merge in the step after this many, so in its third touching step in a
// row.
constexpr int kTouchSteps = 2;
constexpr double kStillSpeed = 0.05;
constexpr double kTouchGap = 0.01;
// The simulated circles must overlap by more than this, so that a bare contact is not taken for a
// touch.
constexpr double kTouchDepth = 0.001;
// Fruits of this kind and above are left out of the missed merges.
constexpr int kMaxKind = 11;

// A float as the trace prints it ("%.4f") and the report reads it back. A float times 10^4 is
// exact in a double, so rounding it to a whole number rounds as printf does (ties to even).
double Traced(float value) {
  // Widened before the multiplication, which would round in float. Example: 1.23456f gives
  // 12345.6, rounded to 12346, so 1.2346.
  const double v = value;
  // NaN or infinity becomes 0, which keeps the sorts and comparisons below well defined.
  if (!std::isfinite(v)) return 0;
  return std::nearbyint(v * 10000.0) / 10000.0;
}

// A double through printf and back: exact, for the one double of a step (its time).
double Printed(double value, const char* format) {
  if (!std::isfinite(value)) return 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, format, value);
  return std::strtod(buf, nullptr);
}

// The report's percentile: linear between the two nearest ranks.
std::optional<double> Percentile(std::vector<double> values, double p) {
  // No samples gives no value, which ends up as null in the JSON.
  if (values.empty()) return std::nullopt;
  // Sorts the parameter's own copy; the caller's samples keep the order they were measured in.
  std::sort(values.begin(), values.end());
  // Example: for 1, 2, 3, 4 and p = 50, k is 1.5, the neighbours are 2 and 3, and the result is
  // 2.5. With a whole k both neighbours are the same value.
  const double k = static_cast<double>(values.size() - 1) * p / 100.0;
  const double lo = std::floor(k), hi = std::ceil(k);
  const double a = values[static_cast<size_t>(lo)], b = values[static_cast<size_t>(hi)];
  return a + (b - a) * (k - lo);
}

// Round-trip exact, so that a reader gets the very double.
void AppendDouble(std::string& out, double value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.17g", value);
  out += buf;
}

// Null keeps "never measured" apart from a measured 0.
void AppendOptional(std::string& out, const std::optional<double>& value) {
  if (value)
    AppendDouble(out, *value);
  else
    out += "null";
}

void AppendKey(std::string& out, const char* key) {
  // The comma is left out only right after the opening brace, so the caller must have put '{' into
  // the string first; back() needs a string that is not empty.
  if (out.back() != '{') out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void AppendSamples(std::string& out, const std::vector<double>& samples) {
  out += '[';
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i) out += ',';
    // As the report prints them: rounded to 3 decimals.
    AppendDouble(out, Printed(samples[i], "%.3f"));
  }
  out += ']';
}

// The caller picks the result for an empty list, where max_element would return end(), which must
// not be dereferenced.
double MaxOf(const std::vector<double>& values, double none) {
  return values.empty() ? none : *std::max_element(values.begin(), values.end());
}

} // namespace

// clear() keeps the capacity, so sampling up to 256 fruits allocates nothing for this list.
RoundFigures::RoundFigures() { fruits_.reserve(256); }

void RoundFigures::FixedStep(float dt) {
  ++step_;
  time_ += dt;
  // The clock above has already advanced: a step without an engine is not measured but still takes
  // its time.
  if (!Engine::TryCurrent()) return;
  std::optional<Bowl> bowl;
  Sample(fruits_, bowl);
  const double now = Printed(time_, "%.4f");
  // The instance is tested first, so GameStart() is asked only when there is a game manager.
  const bool running = game::GameManager::instant && game::GameManager::GameStart();
  MeasureRound(now, running, fruits_);
  Measure(now, running, bowl, fruits_);
}

// Relies on FixedStep having checked that an engine is current. Leaves `bowl` empty when there is
// none; the floor and outside tests are then skipped.
void RoundFigures::Sample(std::vector<FruitSample>& fruits, std::optional<Bowl>& bowl) {
  Engine* engine = Engine::TryCurrent();
  if (!bowl_) {
    auto bowls = engine->FindObjectsOfType<game::GBowl>();
    if (!bowls.empty()) bowl_ = RefTo(bowls.front());
  }
  if (const game::GBowl* b = bowl_.get())
    bowl = Bowl{Traced(b->_Left_down.x), Traced(b->_right_down.x), Traced(b->floorTop())};
  fruits.clear();
  // Through the engine's registry: a cast on every component of every object would cost the
  // round more than the figures themselves. Few fruits grow at a time.
  growingObjects_.clear();
  // These plain pointers are good for this call only; the list is rebuilt at the next step.
  for (const auto* grow : engine->FindObjectsOfType<game::ScaleTo>())
    growingObjects_.push_back(&grow->gameObject());
  for (const game::GFruit* fruit : engine->FindObjectsOfType<game::GFruit>()) {
    if (fruit->IsDestroyed()) continue;
    const GameObject* object = &fruit->gameObject();
    const auto* collider = fruit->collider.get();
    const auto* body = engine->ComponentOn<Rigidbody2D>(*object);
    const auto* merge = engine->ComponentOn<game::GFMarge>(*object);
    const Transform& t = object->transform();
    const Vector3 p = t.position();
    const Vector3 s = t.lossyScale();
    const auto* sprite = fruit->_spriteR.get();
    // Half the sprite's width times the larger scale; abs() allows for mirrored sprites. Example:
    // width 2 at scale (0.5, -0.6) gives 0.6. A fruit without a sprite has radius 0.
    const float drawn = sprite && sprite->sprite ? sprite->sprite->bounds().size.x / 2 *
                                                       std::max(std::abs(s.x), std::abs(s.y))
                                                 : 0.0f;
    FruitSample f;
    f.id = object->GetInstanceID();
    f.kind = fruit->index();
    f.x = Traced(p.x);
    f.y = Traced(p.y);
    f.r = Traced(drawn);
    f.rSim = Traced(collider ? collider->simulatedRadius() : 0.0f);
    const Vector2 v = body ? body->velocity() : Vector2{};
    f.vx = Traced(v.x);
    f.vy = Traced(v.y);
    // The sample starts as Thrown. A missing collider or body is tested first, as the second test
    // dereferences both.
    if (!collider || !body)
      f.state = FruitSample::State::Absorbed;
    else if (!collider->enabled() || body->isKinematic())
      f.state = FruitSample::State::Waiting;
    // Without a merge component a fruit is never free, and so never part of a missed merge.
    f.free = merge && !merge->_onMarge;
    f.growing =
        std::find(growingObjects_.begin(), growingObjects_.end(), object) != growingObjects_.end();
    fruits.push_back(f);
  }
}

void RoundFigures::MeasureRound(double now, bool running, const std::vector<FruitSample>& all) {
  if (running) {
    if (!firstRunning_) firstRunning_ = now;
    lastRunning_ = now;
    score_ = game::GameManager::Score();
    double best = 0;
    // Found anew in each running step, so that after the round it still holds the answer of the
    // last one.
    topKind_.reset();
    for (const FruitSample& f : all) {
      if (f.state == FruitSample::State::Thrown) {
        // Ids in a set: a fruit seen in hundreds of steps is one drop.
        thrownIds_.insert(f.id);
        largestKind_ = std::max(largestKind_, f.kind);
        // The fruit that reaches highest in the last running step is the one that ended it.
        const double top = f.y + f.r;
        // The first thrown fruit is taken whatever its height, so a top below 0 works too. On a
        // tie the earlier fruit stays.
        if (!topKind_ || top > best) {
          best = top;
          topKind_ = f.kind;
        }
      } else if (f.state == FruitSample::State::Absorbed) {
        absorbedIds_.insert(f.id);
      }
    }
  } else if (wasRunning_) {
    // Set on the step where running turns to not running, and never cleared.
    ended_ = true;
  }
  wasRunning_ = running;
}

// Files an overlap that is over. Its length runs from the first to the last step that saw it, so
// one seen in a single step lasts 0 s. Growth overlaps are all kept and only the long ones counted
// as unsettled; others leave nothing behind unless they pass the limit: 0.8 s is forgotten, 1.2 s
// is kept.
void RoundFigures::Overlaps::Close(const OpenOverlap& o) {
  const double seconds = o.last - o.start;
  if (o.growth) {
    growth.push_back(seconds);
    if (seconds > kGrowthSettleSeconds) ++growthUnsettled;
  } else if (seconds > kDeepSeconds) {
    deep.emplace_back(seconds, o.share);
  }
}

// fruit-trace-report.py's analyse(), one step: the same order of tests and the same arithmetic.
void RoundFigures::Measure(double now, bool running, const std::optional<Bowl>& bowl,
                           std::vector<FruitSample>& all) {
  ++steps_;
  std::vector<const FruitSample*> fruits;
  bool absorbing = false;
  for (const FruitSample& f : all) {
    if (f.state == FruitSample::State::Thrown) fruits.push_back(&f);
    absorbing |= f.state == FruitSample::State::Absorbed;
  }

  // Drops and rest.
  const FruitSample* lastDropped = nullptr;
  // insert() tells whether the id is new. When several fruits appear in one step, the last of them
  // is the one timed.
  for (const FruitSample* f : fruits)
    if (seenThrown_.insert(f->id).second) lastDropped = f;
  if (lastDropped) {
    // A new drop before the pile rested cuts the earlier measurement short: it is counted as
    // censored, not as a rest time.
    if (pendingDrop_) ++restCensored_;
    pendingDrop_.reset();
    if (running) pendingDrop_ = PendingDrop{now, lastDropped->id, std::nullopt};
  } else if (pendingDrop_) {
    if (!running) {
      ++restCensored_;
      pendingDrop_.reset();
    } else {
      if (!pendingDrop_->landedAt) {
        const FruitSample* me = nullptr;
        for (const FruitSample* f : fruits)
          if (f->id == pendingDrop_->id) {
            me = f;
            break;
          }
        // A fruit no longer among the thrown ones has been absorbed or removed, so it must have
        // met something: it counts as landed.
        bool landed = me == nullptr;
        if (me && bowl && me->y - me->r <= bowl->floor + kTouchGap) landed = true;
        if (me && !landed)
          for (const FruitSample* f : fruits) {
            if (f == me) continue;
            const double reach = f->r + me->r + kTouchGap;
            const double dx = f->x - me->x, dy = f->y - me->y;
            // hypot is never below either side: a far fruit needs no square root.
            if (std::abs(dx) > reach || std::abs(dy) > reach) continue;
            if (std::hypot(dx, dy) <= reach) {
              landed = true;
              break;
            }
          }
        if (landed) pendingDrop_->landedAt = now;
      }
      // Rest concerns the whole pile, not just the dropped fruit: one absorbed, growing or moving
      // fruit is enough to deny it.
      bool still = !absorbing;
      for (const FruitSample* f : fruits) {
        // Either speed at the limit is too fast whatever the other (hypot is never below it).
        if (f->growing || std::abs(f->vx) >= kStillSpeed || std::abs(f->vy) >= kStillSpeed ||
            !(std::hypot(f->vx, f->vy) < kStillSpeed)) {
          still = false;
          break;
        }
      }
      // Example: dropped at 10.0, landed at 10.6, still at 12.1 gives a rest of 2.1 s and 1.5 s
      // after landing. Without the landing test, a fruit hardly moving at the start of its fall
      // could pass as resting.
      if (still && pendingDrop_->landedAt) {
        rest_.push_back(now - pendingDrop_->at);
        restLanded_.push_back(now - *pendingDrop_->landedAt);
        pendingDrop_.reset();
      }
    }
  }
  // Ids of fruits still lying there are kept, or the next step would take them for new drops; all
  // others are forgotten.
  if (prevRunning_ && !running) {
    seenThrown_.clear();
    for (const FruitSample* f : fruits) seenThrown_.insert(f->id);
  }
  prevRunning_ = running;

  // Outside the bowl.
  if (bowl)
    for (const FruitSample* f : fruits)
      if (f->x < bowl->left || f->x > bowl->right || f->y < bowl->floor) outside_.insert(f->id);

  // Pairs: a sweep along x (a stable sort, as Python's).
  std::stable_sort(fruits.begin(), fruits.end(),
                   [](const FruitSample* a, const FruitSample* b) { return a->x < b->x; });
  // The largest radius bounds the sweep: no partner of `a` can touch it from further than a.r +
  // rmax along x. With 0.5 and 1.2, the inner loop stops at dx above 1.7. This holds only while
  // the list is sorted by x.
  double rmax = 0;
  for (const FruitSample* f : fruits) rmax = std::max(rmax, f->r);
  std::vector<Pair>& deepNow = deepNow_;
  std::vector<Pair>& touchNow = touchNow_;
  deepNow.clear();
  touchNow.clear();
  const size_t n = fruits.size();
  for (size_t i = 0; i < n; ++i) {
    const FruitSample& a = *fruits[i];
    const double reach = a.r + rmax;
    for (size_t j = i + 1; j < n; ++j) {
      const FruitSample& b = *fruits[j];
      const double dx = b.x - a.x;
      if (dx > reach) break;
      const double dy = b.y - a.y;
      const double rr = a.r + b.r;
      if (std::abs(dy) >= rr) continue;
      const double d = std::hypot(dx, dy);
      if (d >= rr) continue;
      // Smaller id first, so the pair has the same key whichever fruit lies to the left.
      const Pair pair = a.id < b.id ? Pair{a.id, b.id} : Pair{b.id, a.id};
      const double depth = rr - d;
      const double smaller = std::min(a.r, b.r);
      // Example: radii 0.5 and 0.3 with centres 0.75 apart give a depth of 0.05, above the limit
      // of 0.03, and a share of 0.17. The test for a positive radius also guards the division.
      if (smaller > 0 && depth > kDepthShare * smaller) {
        deepNow.push_back(pair);
        const double share = depth / smaller;
        auto it = openDeep_.find(pair);
        if (it == openDeep_.end()) {
          // Whether this is a growth overlap is settled here, when it opens; a fruit that starts
          // growing later does not change it.
          openDeep_.emplace(pair, OpenOverlap{now, now, share, a.growing || b.growing});
        } else {
          it->second.last = now;
          it->second.share = std::max(it->second.share, share);
        }
      }
      // Uses the simulated radii, but only pairs that already overlap as drawn get this far.
      if (a.kind == b.kind && a.kind < kMaxKind && a.free && b.free &&
          d < a.rSim + b.rSim - kTouchDepth) {
        touchNow.push_back(pair);
        const int c = ++touching_[pair];
        // The set makes a pair count once, however often it parts and touches again.
        if (c > kTouchSteps && reportedMissed_.insert(pair).second) ++missed_;
      }
    }
  }
  // The binary searches below need both lists sorted; the sweep found the pairs in order of x.
  std::sort(deepNow.begin(), deepNow.end());
  std::sort(touchNow.begin(), touchNow.end());
  for (auto it = openDeep_.begin(); it != openDeep_.end();) {
    if (std::binary_search(deepNow.begin(), deepNow.end(), it->first)) {
      ++it;
      continue;
    }
    overlaps_.Close(it->second);
    it = openDeep_.erase(it);
  }
  // Removing a pair that no longer touches restarts its count, so only steps in a row add up.
  std::erase_if(touching_, [&](const auto& entry) {
    return !std::binary_search(touchNow.begin(), touchNow.end(), entry.first);
  });
}

std::string RoundFigures::FeelJson() const {
  // The overlaps still open at the last step count as they stand; a drop still waiting never
  // rested.
  Overlaps overlaps = overlaps_;
  // Closed in the copy: the open overlaps go on being measured if more steps follow.
  for (const auto& entry : openDeep_) overlaps.Close(entry.second);
  const auto& deep = overlaps.deep;
  const auto& growth = overlaps.growth;
  const long growthUnsettled = overlaps.growthUnsettled;
  // Without overlaps these stay 0, while the rest figures become null without samples.
  double deepLongest = 0, deepest = 0;
  for (const auto& [seconds, share] : deep) {
    deepLongest = std::max(deepLongest, seconds);
    deepest = std::max(deepest, share);
  }
  auto maxOrNull = [](const std::vector<double>& v) -> std::optional<double> {
    if (v.empty()) return std::nullopt;
    return MaxOf(v, 0);
  };
  std::string o = "{";
  auto count = [&](const char* key, long value) {
    AppendKey(o, key);
    o += std::to_string(value);
  };
  auto number = [&](const char* key, const std::optional<double>& value) {
    AppendKey(o, key);
    AppendOptional(o, value);
  };
  count("traces", 1);
  count("steps", steps_);
  count("deep_overlaps", static_cast<long>(deep.size()));
  number("deep_overlap_longest_s", deepLongest);
  number("deep_overlap_deepest_share", deepest);
  count("growth_overlaps", static_cast<long>(growth.size()));
  count("growth_overlaps_over_0_5_s", growthUnsettled);
  number("growth_overlap_longest_s", MaxOf(growth, 0));
  count("fruits_outside", static_cast<long>(outside_.size()));
  count("missed_merges", missed_);
  count("rest_samples", static_cast<long>(rest_.size()));
  number("rest_p50_s", Percentile(rest_, 50));
  number("rest_p90_s", Percentile(rest_, 90));
  number("rest_p99_s", Percentile(rest_, 99));
  number("rest_max_s", maxOrNull(rest_));
  number("rest_after_landing_p50_s", Percentile(restLanded_, 50));
  number("rest_after_landing_p90_s", Percentile(restLanded_, 90));
  number("rest_after_landing_p99_s", Percentile(restLanded_, 99));
  number("rest_after_landing_max_s", maxOrNull(restLanded_));
  count("rest_censored", restCensored_);
  // Only one drop is timed at a time, so this is 0 or 1.
  count("rest_never", pendingDrop_ ? 1 : 0);
  AppendKey(o, "rest_samples_s");
  AppendSamples(o, rest_);
  AppendKey(o, "rest_after_landing_samples_s");
  AppendSamples(o, restLanded_);
  o += '}';
  return o;
}

// Prefers the bot's own count of the round and otherwise uses what the steps showed. Largest kind,
// end and feel come from the steps in both cases.
std::string RoundFigures::Json(const std::optional<BotRound>& bot) const {
  std::string o = "{";
  auto count = [&](const char* key, long value) {
    AppendKey(o, key);
    o += std::to_string(value);
  };
  if (bot) {
    count("score", bot->score);
    count("merges", bot->merges);
    count("drops", bot->drops);
    AppendKey(o, "seconds");
    AppendDouble(o, Printed(bot->seconds, "%.1f"));
  } else {
    // A round the run stopped before its end: counted from the steps it ran.
    count("score", score_);
    count("merges", static_cast<long>(absorbedIds_.size()));
    count("drops", static_cast<long>(thrownIds_.size()));
    AppendKey(o, "seconds");
    // 0 when no step of a round ran.
    AppendDouble(o, Printed(firstRunning_ ? lastRunning_ - *firstRunning_ : 0.0, "%.2f"));
  }
  count("largest_kind", largestKind_);
  AppendKey(o, "end");
  // The kind is left out when the last running step had no thrown fruit.
  if (bot || ended_)
    o += topKind_ ? "\"danger zone (top fruit kind " + std::to_string(*topKind_) + ")\""
                  : std::string("\"danger zone\"");
  else
    o += "\"time limit\"";
  AppendKey(o, "feel");
  o += FeelJson();
  o += '}';
  return o;
}

} // namespace fruitmerge

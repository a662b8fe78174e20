/*
 * Plays rounds by pushing pointer events into the shared input queue and watching what the game
 * makes of them. BeforeFrame acts: it sits out a cooldown, presses a button while no round runs,
 * or carries one drag across several frames. AfterFrame observes: it compares the game with the
 * state kept from the previous call, counts drops and merges, and closes a round in stages, from
 * the end of play through the restart button to the finished count-up. The two meet in waitUntil_,
 * which AfterFrame sets after a drop and which holds back the next drag until Waiting clears it.
 */
#include "app/AutoPlayer.h"

#include <algorithm>
#include <cstdio>

#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/MoveToPosition.h"
#include "game/ScaleTo.h"
#include "platform/engine/Engine.h"
#include "platform/engine/InputQueue.h"
#include "platform/engine/Time.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/ui/RectTransform.h"

namespace fruitmerge {

using namespace platform;
using game::GameManager;
using game::GFruit;
using game::GFruitCreator;

namespace {
constexpr int kGestureFrames = 8;         // press, drag over the next frames, release
constexpr int kThinkFrames = 12;          // a pause between two gestures
constexpr double kEndScreenSeconds = 1.5; // the score bar counts up in one second
// Bounds a wait, so that a pile that never settles can't stall the bot.
constexpr double kMaxWaitSeconds = 10;
constexpr float kStillSpeed = 0.05f;   // world units per second
constexpr double kStillSeconds = 0.25; // still this long: at rest

// Every thrown fruit moves slower than kStillSpeed and no merge is under way.
bool PileStill() {
  for (GFruit* f : FindObjectsOfType<GFruit>()) {
    auto* body = f->gameObject().GetComponent<Rigidbody2D>();
    if (!body) return false;           // being absorbed
    if (body->isKinematic()) continue; // waiting at the top
    if (body->velocity().Length() >= kStillSpeed) return false;
    if (f->gameObject().GetComponent<game::ScaleTo>()) return false;
  }
  return true;
}

// Pointer events are pushed in screen coordinates, while fruits and the bowl are measured in world
// units. Needs a main camera.
Vector2 ToScreen(Vector2 world) {
  Vector3 s = Camera::main()->WorldToScreenPoint({world.x, world.y, 0});
  return {s.x, s.y};
}
} // namespace

// Queues press and release at the button's centre together, then pauses for 48 frames (12 * 4) so
// the game can react before another press. If the button isn't there, no cooldown starts and the
// next frame may try again.
void AutoPlayer::PressButton(Engine& engine, const char* name) {
  GameObject* button = engine.Find(name);
  if (!button) return;
  Vector2 c = RectTransform::Get(*button).GetScreenRect().center();
  InputQueue::Instance().PushPointer(PointerInput::Kind::Down, c);
  InputQueue::Instance().PushPointer(PointerInput::Kind::Up, c);
  cooldown_ = kThinkFrames * 4;
}

// Returns a world x. With a match, it aims up to 0.15 units to either side of that fruit's centre.
// Without one, it picks a point between 10 % and 90 % of the bowl's width: for a left edge at -2
// and a width of 4, between -1.6 and 1.6. Fruits with a MoveToPosition are passed over because
// they are already merging.
float AutoPlayer::ChooseTarget(const GFruit& waiting) const {
  // The highest landed fruit of the same kind is the one most likely to be reachable.
  const GFruit* best = nullptr;
  Engine& engine = Engine::Current();
  for (GFruit* f : FindObjectsOfType<GFruit>()) {
    if (f == &waiting || f->index() != waiting.index()) continue;
    if (engine.ComponentOn<game::MoveToPosition>(f->gameObject())) continue;
    if (!best || f->transform().position().y > best->transform().position().y) best = f;
  }
  const game::GBowl& bowl = *GFruitCreator::instant()->bowl;
  if (best) return best->transform().position().x + AimRange(-0.15f, 0.15f);
  return bowl._Left_down.x + AimRange(0.1f, 0.9f) * bowl.width();
}

// Const for its callers, yet each call advances the mutable aim_: an added or reordered call
// changes the later aims of the same seed.
float AutoPlayer::AimRange(float min, float max) const {
  return std::uniform_real_distribution<float>(min, max)(aim_);
}

// Updates the wait as well as reporting it. Stillness must be unbroken, so any movement resets
// stillSince_. After a drop at second 20 the deadline is 30: a pile seen still from 21 on frees
// the bot at 21.25, and one that keeps moving frees it at 30.
bool AutoPlayer::Waiting() {
  if (waitUntil_ < 0) return false;
  const double now = Time::time();
  if (now >= waitUntil_) {
    waitUntil_ = -1;
    return false;
  }
  if (!PileStill()) {
    stillSince_ = -1;
    return true;
  }
  if (stillSince_ < 0) stillSince_ = now;
  if (now - stillSince_ < kStillSeconds) return true;
  waitUntil_ = -1;
  return false;
}

void AutoPlayer::BeforeFrame(Engine& engine) {
  if (!GameManager::instant || !GFruitCreator::instant()) return;
  if (cooldown_ > 0) {
    --cooldown_;
    return;
  }
  InputQueue& input = InputQueue::Instance();
  if (!GameManager::GameStart()) {
    // A round can end in mid-drag; the old gesture must not carry on into the next round.
    gestureFrame_ = -1;
    if (ending_ || endScreenAt_ >= 0) return; // let the end screen come and count up first
    if (engine.Find("RestartButton"))
      PressButton(engine, "RestartButton");
    else if (engine.Find("StartButton"))
      PressButton(engine, "StartButton");
    return;
  }
  if (gestureFrame_ >= 0) {
    ++gestureFrame_;
    // gestureFrame_ counts up from 0 at the press: 1 to 7 move the pointer to 1/8 up to 7/8 of the
    // way, and 8 releases it at the target and starts the pause.
    float t = static_cast<float>(gestureFrame_) / kGestureFrames;
    Vector2 p = Lerp(from_, to_, t);
    if (gestureFrame_ >= kGestureFrames) {
      input.PushPointer(PointerInput::Kind::Up, p);
      gestureFrame_ = -1;
      cooldown_ = kThinkFrames;
    } else {
      input.PushPointer(PointerInput::Kind::Move, p);
    }
    return;
  }
  if (Waiting()) return;
  GFruit* waiting = GFruitCreator::instant()->nextGFruit.get();
  if (!waiting) return;
  from_ = ToScreen(waiting->transform().position().xy());
  // Keeps the fruit's own height, so only the horizontal position is aimed.
  to_ = ToScreen({ChooseTarget(*waiting), waiting->transform().position().y});
  input.PushPointer(PointerInput::Kind::Down, from_);
  gestureFrame_ = 0;
}

void AutoPlayer::AfterFrame(Engine& engine) {
  if (!GameManager::instant || !GFruitCreator::instant()) return;
  bool playing = GameManager::GameStart();
  // First frame of a round. A wait left over from the previous round's last drop could otherwise
  // hold up the first drag.
  if (playing && !wasPlaying_) {
    roundStart_ = Time::time();
    merges_ = 0;
    dropped_ = 0;
    waitUntil_ = -1;
    absorbed_.clear();
  }
  if (playing) {
    // A waiting fruit that is no longer waiting was dropped; a fruit sliding into another merged.
    GFruit* waiting = GFruitCreator::instant()->nextGFruit.get();
    // An empty lastWaiting_ means there was no fruit to drop, so the first fruit of a round
    // appearing is not counted.
    if (lastWaiting_ && lastWaiting_.get() != waiting) {
      ++dropped_;
      // With waitEvery_ at 3, drops 3, 6 and 9 start a wait. The test for zero also guards the
      // remainder from a division by zero.
      if (waitEvery_ > 0 && dropped_ % waitEvery_ == 0) {
        waitUntil_ = Time::time() + kMaxWaitSeconds;
        stillSince_ = -1;
      }
    }
    lastWaiting_ = waiting ? RefTo(waiting) : Ref<GFruit>();
    for (GFruit* f : FindObjectsOfType<GFruit>()) {
      if (!engine.ComponentOn<game::MoveToPosition>(f->gameObject())) continue;
      // A fruit may slide for several frames; absorbed_ remembers those already counted, so it
      // adds one merge and not one per frame.
      bool seen = std::any_of(absorbed_.begin(), absorbed_.end(),
                              [&](const Ref<GFruit>& r) { return r.get() == f; });
      if (!seen) {
        absorbed_.push_back(RefTo(f));
        ++merges_;
      }
    }
    std::erase_if(absorbed_, [](const Ref<GFruit>& r) { return !r; });
  }
  if (!playing && wasPlaying_) {
    // Taken when play stops, so the time spent on the end screen is left out.
    endedAfter_ = Time::time() - roundStart_;
    ending_ = true;
  }
  if (ending_ && engine.Find("RestartButton")) {
    ending_ = false;
    endScreenAt_ = Time::time();
  }
  // The score the HUD shows once the end screen has counted up: merges in the end delay count,
  // merges still running under the end screen must not.
  if (endScreenAt_ >= 0 && Time::time() - endScreenAt_ >= kEndScreenSeconds) {
    endScreenAt_ = -1;
    Round r{GameManager::Score(), merges_, dropped_, endedAfter_};
    rounds_.push_back(r);
    std::printf("round %zu: score %d, merges %d, fruits dropped %d, seconds played %.1f\n",
                rounds_.size(), r.score, r.merges, r.dropped, r.seconds);
    std::fflush(stdout);
    // Forgets the old round's fruit, which could otherwise make the next round's first fruit look
    // like a drop.
    lastWaiting_ = {};
    if (roundsWanted_ > 0 && rounds_.size() >= static_cast<size_t>(roundsWanted_)) done_ = true;
  }
  // Must stay last: both tests for a round's start and end above need the previous frame's value.
  wasPlaying_ = playing;
}

void AutoPlayer::PrintSummary() const {
  int best = 0;
  long total = 0, merges = 0, dropped = 0;
  double seconds = 0;
  for (auto& r : rounds_) {
    best = std::max(best, r.score);
    total += r.score;
    merges += r.merges;
    dropped += r.dropped;
    seconds += r.seconds;
  }
  // Guards against dividing by zero rounds; the cast keeps the fraction, so a total of 7 over 2
  // rounds gives 3.5 and not 3.
  double mean = rounds_.empty() ? 0 : static_cast<double>(total) / rounds_.size();
  std::printf("autoplay summary: %zu rounds, best score %d, mean score %.1f, merges %ld, fruits "
              "dropped %ld, seconds played %.1f\n",
              rounds_.size(), best, mean, merges, dropped, seconds);
  std::fflush(stdout);
}

} // namespace fruitmerge

/*
 * Imitates an asynchronous SDK start: Init counts the call and starts a task that finishes on the
 * next frame, and ActivateApp counts only after that. All of it shares one process-wide state.
 */
#include "platform/sdk/FB.h"

#include <cstdint>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {
namespace {

struct FbState {
  bool initialized = false;
  int initCount = 0;
  int activationCount = 0;
  uint64_t generation = 0; // a Reset makes the completions still on their way void
};

FbState& State() {
  static FbState state;
  return state;
}

Task CompleteInit(std::function<void()> onInitComplete, uint64_t generation) {
  co_await NextFrame{};
  // Init at generation 0 followed by Reset makes the current generation 1, so the old task ends
  // here without running its callback.
  if (State().generation != generation) co_return;
  // Set before the callback, which may therefore call ActivateApp itself.
  State().initialized = true;
  if (onInitComplete) onInitComplete();
}

} // namespace

bool FB::IsInitialized() { return State().initialized; }

void FB::Init(std::function<void()> onInitComplete) {
  Engine& engine = Engine::Current();
  ++State().initCount;
  engine.tasks().Start(CompleteInit(std::move(onInitComplete), State().generation), nullptr);
}

void FB::ActivateApp() {
  if (!State().initialized) {
    Log::Warning("[FB] ActivateApp called before the SDK was initialised");
    return;
  }
  ++State().activationCount;
}

int FB::initCount() { return State().initCount; }
int FB::activationCount() { return State().activationCount; }

void FB::Reset() {
  // Read before the state is wiped, since the wipe sets the generation back to 0.
  uint64_t next = State().generation + 1;
  State() = FbState{};
  State().generation = next;
}

} // namespace platform

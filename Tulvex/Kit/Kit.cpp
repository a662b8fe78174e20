/*
 * Forwards the game's calls to the runner this object holds, if it has one. An event call becomes
 * a closure over KitObjects that is handed to the runner's Run, and the closure looks up the
 * sender only when it runs. With no runner, or once it has stopped, event calls send nothing,
 * Flush gives false, graph gives null and installationId gives empty text.
 */
#include <stdexcept>

#include "Tulvex/Kit/KitRunner.h"
#include "Tulvex/Tulvex.h"

namespace tulvex {
namespace {

// The result holds a value even for empty text, which is passed on as present but empty, not as
// missing.
std::optional<std::string> Named(const std::string& text) { return text; }

} // namespace

// Needs a runner but not a running one, so the id can still be read after Shutdown.
std::string Kit::appId() const { return runner_ ? runner_->appId() : std::string(); }

std::string Kit::installationId() const {
  return started() ? runner_->installationId() : std::string();
}

bool Kit::started() const { return runner_ && runner_->running(); }

// The arguments are captured by value, so the closure stays valid even if a runner calls it after
// the caller's strings are gone.
#define TULVEX_KIT_CALL(body)                                                                      \
  do {                                                                                             \
    if (!started()) return;                                                                        \
    runner_->Run([=](KitObjects& kit) { body; });                                                  \
  } while (0)

void Kit::SendApplicationStartEvent(int32_t maxLevel) {
  TULVEX_KIT_CALL(kit.RequireSender().SendApplicationStartEvent(maxLevel));
}
void Kit::SendStartLevelEvent(int32_t levelId, int32_t levelMaxObstacle, int32_t levelMaxBonus) {
  TULVEX_KIT_CALL(
      kit.RequireSender().SendStartLevelEvent(levelId, levelMaxObstacle, levelMaxBonus));
}
void Kit::SendEndLevelEvent(int32_t levelId, bool win) {
  TULVEX_KIT_CALL(kit.RequireSender().SendEndLevelEvent(levelId, win));
}
void Kit::SendFinishAllLevelsEvent() {
  TULVEX_KIT_CALL(kit.RequireSender().SendFinishAllLevelsEvent());
}
void Kit::SendLevelProgressChangeEvent(int32_t levelId, float progress) {
  TULVEX_KIT_CALL(kit.RequireSender().SendLevelProgressChangeEvent(levelId, progress));
}
void Kit::SendLevelScoreChangeEvent(int32_t levelId, int32_t score) {
  TULVEX_KIT_CALL(kit.RequireSender().SendLevelScoreChangeEvent(levelId, score));
}
void Kit::SendPerfectActionEvent(int32_t levelId, const std::string& action) {
  TULVEX_KIT_CALL(kit.RequireSender().SendPerfectActionEvent(levelId, Named(action)));
}
void Kit::SendEnterMenuEvent(const std::string& menuName) {
  TULVEX_KIT_CALL(kit.RequireSender().SendEnterMenuEvent(Named(menuName)));
}
void Kit::SendExitMenuEvent(const std::string& menuName) {
  TULVEX_KIT_CALL(kit.RequireSender().SendExitMenuEvent(Named(menuName)));
}
void Kit::SendSoftCurrencyChangeEvent(int32_t newValue, const std::string& reason) {
  TULVEX_KIT_CALL(kit.RequireSender().SendSoftCurrencyChangeEvent(newValue, Named(reason)));
}
void Kit::SendHardCurrencyChangeEvent(int32_t newValue, const std::string& reason) {
  TULVEX_KIT_CALL(kit.RequireSender().SendHardCurrencyChangeEvent(newValue, Named(reason)));
}
void Kit::SendAdDisplayed() { TULVEX_KIT_CALL(kit.RequireSender().SendAdDisplayed()); }

void Kit::SendEvent(const std::string& eventType, const Properties& properties) {
  // Checked here, on the caller's thread, so that a bad property reaches the caller.
  SendEventText(eventType, PropertiesToJson(properties));
}

void Kit::SendEventText(const std::string& eventType, const std::string& value) {
  // Tested before the started check inside the macro, so an empty type throws even on a stopped
  // kit.
  if (eventType.empty()) throw std::invalid_argument("[Tulvex] an event needs a type");
  TULVEX_KIT_CALL(kit.RequireSender().SendEvent(eventType, value));
}

#undef TULVEX_KIT_CALL

// False can also mean that events still wait: the engine runner ignores the timeout, starts the
// posts and leaves their answers to later frames.
bool Kit::Flush(std::chrono::milliseconds timeout) { return started() && runner_->Flush(timeout); }

void Kit::Pause() {
  if (started()) runner_->Pause(true);
}
void Kit::Resume() {
  if (started()) runner_->Pause(false);
}
void Kit::Tick() {
  if (started()) runner_->Tick();
}

void Kit::Shutdown(std::chrono::milliseconds flushTimeout) {
  if (runner_) runner_->Shutdown(flushTimeout);
}

// The engine runner's Shutdown destroys the graph's object, so a pointer kept from here must not
// be used after it.
ApplicationGraph* Kit::graph() const { return started() ? runner_->graph() : nullptr; }

} // namespace tulvex

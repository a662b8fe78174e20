/*
 * Reads and writes the timing values of the current engine, looking it up anew on each call, so no
 * engine value is cached here. With no current engine the getters return fixed fallbacks. The wall
 * clock is separate: it needs no engine and goes through one replaceable function.
 */
#include "platform/engine/Time.h"

#include "platform/engine/Engine.h"

namespace platform {
namespace {
// Built on first use, so it is ready even when called from another file's static initialiser.
Time::UtcClock& Clock() {
  static Time::UtcClock clock;
  return clock;
}
} // namespace

float Time::deltaTime() {
  auto* e = Engine::TryCurrent();
  return e ? e->deltaTime : 0;
}
float Time::unscaledDeltaTime() {
  auto* e = Engine::TryCurrent();
  return e ? e->unscaledDeltaTime : 0;
}
float Time::fixedDeltaTime() {
  auto* e = Engine::TryCurrent();
  return e ? e->fixedDeltaTime : 0.02f;
}
double Time::time() {
  auto* e = Engine::TryCurrent();
  return e ? e->time : 0;
}
double Time::unscaledTime() {
  auto* e = Engine::TryCurrent();
  return e ? e->unscaledTime : 0;
}
double Time::realtimeSinceStartup() {
  auto* e = Engine::TryCurrent();
  return e ? e->realtimeSinceStartup() : 0;
}
float Time::timeScale() {
  auto* e = Engine::TryCurrent();
  return e ? e->timeScale : 1;
}
// Without an engine the value is dropped, not kept for one that starts later.
void Time::setTimeScale(float s) {
  if (auto* e = Engine::TryCurrent()) e->timeScale = s;
}
float Time::maximumDeltaTime() {
  auto* e = Engine::TryCurrent();
  return e ? e->maximumDeltaTime : 1.0f / 3;
}
void Time::setMaximumDeltaTime(float s) {
  if (auto* e = Engine::TryCurrent()) e->maximumDeltaTime = s;
}
long Time::frameCount() {
  auto* e = Engine::TryCurrent();
  return e ? e->frameCount : 0;
}

std::chrono::system_clock::time_point Time::UtcNow() {
  auto& c = Clock();
  return c ? c() : std::chrono::system_clock::now();
}
void Time::SetUtcClock(UtcClock clock) { Clock() = std::move(clock); }

} // namespace platform

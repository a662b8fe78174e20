#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Game time of the running engine. Scaled values stand still while timeScale is 0.
class Time {
public:
  using UtcClock = std::function<std::chrono::system_clock::time_point()>;

  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static double time();         // scaled seconds since start-up
  static double unscaledTime(); // unscaled seconds since start-up
  static double realtimeSinceStartup();
  static float timeScale();
  static void setTimeScale(float scale);
  static float maximumDeltaTime();
  static void setMaximumDeltaTime(float seconds);
  static long frameCount();

  static std::chrono::system_clock::time_point UtcNow();
  // Tests replace the wall clock; an empty function restores it.
  static void SetUtcClock(UtcClock clock);
};

} // namespace platform

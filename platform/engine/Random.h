#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The shared, seedable generator of the game. UUIDs never come from it.
class Random {
public:
  static void InitState(uint64_t seed);
  // Uniform in [0, 1], both ends possible.
  static float value();
  // Uniform in [min, max], both ends possible.
  static float Range(float min, float max);
  // Uniform integer in [min, max), as game code expects of an integer range.
  static int Range(int min, int max);
};

// A version 4 UUID from the operating system's secure random source, in the 36-character form.
std::string NewUuidV4();

} // namespace platform

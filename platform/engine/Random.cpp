/*
 * Supplies random numbers from one generator shared by the process, which starts with a random
 * seed until InitState sets one. UUIDs bypass it, so seeding does not make them repeat.
 */
#include "platform/engine/Random.h"

#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <sys/random.h>

namespace platform {
namespace {
std::mt19937_64& Generator() {
  static std::mt19937_64 gen(std::random_device{}());
  return gen;
}
constexpr uint32_t kSteps = 1u << 24; // 24 bits: every step is exact in a float
} // namespace

void Random::InitState(uint64_t seed) { Generator().seed(seed); }

float Random::value() {
  // Both ends are drawn: 0 gives 0.0 and kSteps gives exactly 1.0.
  std::uniform_int_distribution<uint32_t> dist(0, kSteps);
  return static_cast<float>(dist(Generator())) / static_cast<float>(kSteps);
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
  // An empty or reversed range yields min without advancing the generator; Range(3, 5) gives 3 or
  // 4.
  if (max <= min) return min;
  std::uniform_int_distribution<int> dist(min, max - 1);
  return dist(Generator());
}

std::string NewUuidV4() {
  std::array<unsigned char, 16> b{};
  size_t got = 0;
  while (got < b.size()) {
    // A call may deliver fewer bytes than asked, so the loop goes on from got.
    ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n <= 0) throw std::runtime_error("secure random source unavailable");
    got += static_cast<size_t>(n);
  }
  // Sets the version and variant bits: 0xff becomes 0x4f here and 0xbf below.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

} // namespace platform

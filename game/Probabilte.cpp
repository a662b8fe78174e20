/*
 * Draws a weighted random kind from 1 to max through one shared instance.
 */
#include "game/Probabilte.h"

#include "platform/engine/Random.h"

namespace game {

Probabilte& Probabilte::instance() {
  static Probabilte _instance;
  return _instance;
}

int Probabilte::GetRandValue(int max) { return instance().randValue(max); }

int Probabilte::randValue(int max) { return Pick(max, platform::Random::value()); }

int Probabilte::Pick(int max, float v) const {
  // The weights of excluded kinds fall to kind 1: with 0.5, 0.3, 0.2 and max 2, v 0.6 becomes 0.4
  // and gives 1.
  for (int i = max; i < static_cast<int>(values.size()); ++i) v -= frequence[i];
  float sum = 0;
  for (int i = 0; i < max; ++i) {
    sum += frequence[i];
    if (v < sum) return i + 1;
  }
  return max;
}

} // namespace game

#pragma once

#include <array>

namespace game {

// The weighted draw of the next fruit's kind; the weight of kinds above the limit goes to kind 1.
class Probabilte {
public:
  std::array<int, 5> values{1, 2, 3, 4, 5};
  std::array<float, 5> frequence{0.2666f, 0.2333f, 0.2f, 0.1666f, 0.1333f};

  static Probabilte& instance();
  static int GetRandValue(int max);
  int randValue(int max);
  // The draw for a given uniform number v in [0, 1].
  int Pick(int max, float v) const;
};

} // namespace game

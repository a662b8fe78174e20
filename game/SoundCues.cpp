/*
 * Turns game progress into pitch factors counted in semitones, twelve of which double the pitch.
 */
#include "game/SoundCues.h"

#include <algorithm>
#include <cmath>

namespace game {

float SoundCues::MergePitch(int kindMade) {
  static constexpr int kMajorScale[] = {0, 2, 4, 5, 7, 9, 11};
  const int step = std::max(0, kindMade - 2);
  // Seven steps make an octave: kind 10 is step 8, so 12 + 2 = 14 semitones, a factor of about
  // 2.24.
  const int semitones = 12 * (step / 7) + kMajorScale[step % 7];
  return std::pow(2.0f, static_cast<float>(semitones) / 12.0f);
}

float SoundCues::DangerTickPitch(float secondsInZone, float maxDuration) {
  // Without a positive maxDuration the time counts as already up, which also avoids dividing by
  // zero.
  const float share = maxDuration > 0 ? std::clamp(secondsInZone / maxDuration, 0.0f, 1.0f) : 1.0f;
  return std::pow(2.0f, 7.0f * share / 12.0f);
}

} // namespace game

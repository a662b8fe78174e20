#pragma once

#include <string>

namespace game {

// The game's feedback sounds beside the music and the largest-kind jingle: their names in the
// sound manager's list, and the pitch each play asks for.
struct SoundCues {
  static inline const std::string DROP = "dropFruit";
  static inline const std::string MERGE = "mergeFruit";
  static inline const std::string HAMMER = "hammerFruit";
  static inline const std::string DANGER_TICK = "dangerTick";
  static inline const std::string NEW_BEST = "newBestScore";

  // The merge pop climbs a major scale with the kind made, from the base pitch at kind 2, so a
  // chain of merges plays a rising run.
  static float MergePitch(int kindMade);
  // The warning tick rises by up to a fifth as the fruit's time in the danger zone runs out.
  static float DangerTickPitch(float secondsInZone, float maxDuration);
};

} // namespace game

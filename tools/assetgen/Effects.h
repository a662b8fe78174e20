#pragma once

#include "AudioClip.h"

namespace assetgen {

// The short feedback sounds, 22050 Hz mono, each starting and ending at silence.
class Effects {
public:
  // "dropFruit": a soft low thump with a breath of air, 0.2 s.
  static AudioClip drop();
  // "mergeFruit": a bubbly pop that settles on C5, so the game's pitch steps give true notes;
  // 0.25 s.
  static AudioClip merge();
  // "hammerFruit": a heavy thud with a crunch of noise and splinters, 0.5 s.
  static AudioClip hammer();
  // "dangerTick": a dry wood-block tick, 0.09 s.
  static AudioClip dangerTick();
  // "newBestScore": a brass-like fanfare, G4 C5 E5 rising to a held C major chord, 2 s.
  static AudioClip newBest();
};

} // namespace assetgen

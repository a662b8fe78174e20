#pragma once

#include "AudioClip.h"

namespace assetgen {

// The music and the largest-kind jingle, synthesised from fixed note lists.
class Music {
public:
  // "Background": 28 bars at 96 beats per minute (70 s) in four parts (theme, second tune,
  // reprise with a counter-line, bridge); soft pad, bass, a bell melody and a light shaker;
  // 22050 Hz mono; loops without a seam.
  static AudioClip background();
  // "maxUpgradeFruit": a rising bell arpeggio ending on a bright chord, about 1.2 s, 44100 Hz.
  static AudioClip maxUpgrade();
};

} // namespace assetgen

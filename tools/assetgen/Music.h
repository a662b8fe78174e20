#pragma once

#include "AudioClip.h"

namespace assetgen {

// The game's two sounds, synthesised from fixed note lists.
class Music {
public:
  // "Background": 8 bars at 96 beats per minute (20 s), C - Am - F - G - C - Em - F - G, soft
  // pad, bass, a bell melody and a light shaker; 22050 Hz mono; loops without a seam.
  static AudioClip background();
  // "maxUpgradeFruit": a rising bell arpeggio ending on a bright chord, about 1.2 s, 44100 Hz.
  static AudioClip maxUpgrade();
};

} // namespace assetgen

#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixerGroup.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Ref.h"

namespace game {

// One named sound of the sound manager, as the designer lists it.
struct Sound {
  std::string name;
  std::shared_ptr<platform::AudioClip> clip;
  // Where the clip is read from when it was not there yet as the scene was built (a page loads
  // its sounds after its first frame); empty for a clip given in full.
  std::string clipFile;
  float volume = 0.75f;
  float volumeVariance = 0.1f;
  float pitch = 1;
  float pitchVariance = 0.1f;
  bool loop = false;
  // Each play starts a voice of its own and lets the earlier ones ring out, instead of
  // restarting the sound (for short effects that come in bursts, like merges).
  bool overlap = false;
  // Switched by the music toggle; every other sound by the sound toggle.
  bool music = false;
  std::shared_ptr<platform::AudioMixerGroup> mixerGroup;
  platform::Ref<platform::AudioSource> source;
};

} // namespace game

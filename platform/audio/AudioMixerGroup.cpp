/*
 * Raises negative volumes to 0 both at construction and on change, so a group can silence its
 * sources but never invert them.
 */
#include "platform/audio/AudioMixerGroup.h"

#include <algorithm>

namespace platform {

AudioMixerGroup::AudioMixerGroup(std::string name, float volume)
    : name_(std::move(name)), volume_(std::max(0.0f, volume)) {}

std::shared_ptr<AudioMixerGroup> AudioMixerGroup::Create(std::string name, float volume) {
  return std::make_shared<AudioMixerGroup>(std::move(name), volume);
}

void AudioMixerGroup::setVolume(float volume) {
  // Relaxed order is enough, as no other data depends on this value.
  volume_.store(std::max(0.0f, volume), std::memory_order_relaxed);
}

} // namespace platform

#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace platform {

// An output group that sources route into; its volume scales every source in it. Shared between
// the sources that name it, and read by the audio thread, hence the atomic volume.
class AudioMixerGroup {
public:
  explicit AudioMixerGroup(std::string name, float volume = 1);
  static std::shared_ptr<AudioMixerGroup> Create(std::string name, float volume = 1);

  const std::string& name() const { return name_; }
  // A linear gain, 0 (silent) or more; 1 leaves the sources as they are.
  float volume() const { return volume_.load(std::memory_order_relaxed); }
  void setVolume(float volume);

private:
  std::string name_;
  std::atomic<float> volume_;
};

} // namespace platform

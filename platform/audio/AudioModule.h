#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixerGroup.h"
#include "platform/engine/EngineModule.h"

namespace platform {

class AudioSource;

// The engine's sound output: mixes every playing AudioSource into float stereo at kSampleRate.
// With a sound device the mix runs in SDL's audio thread; headless, or when no real device opens
// (SDL's "dummy" driver counts as none), the device is silent: it takes in the frame clock's worth
// of sound each frame by moving the play heads without mixing, and tests can pull the mix themselves with RenderOffline.
class AudioModule : public EngineModule {
public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;

  explicit AudioModule(bool headless = false);
  ~AudioModule() override;
  AudioModule(const AudioModule &) = delete;
  AudioModule &operator=(const AudioModule &) = delete;

  // True while a real sound device plays the mix.
  bool deviceOpen() const { return device_ != 0; }

  // Mixes the next `frames` frames into `out` (frames * kChannels floats, interleaved), advancing
  // every playing source. Only with the silent device: a real one owns the mix.
  void RenderOffline(float *out, int frames);

  void BeginFrame() override;
  void OnComponentRemoved(Component &component) override;
  void OnShutdown() override;

private:
  friend class AudioSource;

  // What the audio thread sees of a source. Only the game thread resizes the table or replaces a
  // clip or group, always under the lock, so the audio thread never frees or allocates.
  struct Voice {
    bool used = false;
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<AudioMixerGroup> group;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playing = false;
    double position = 0; // in frames of the clip
  };

  void Register(AudioSource &source);
  void Unregister(AudioSource &source);
  void Play(AudioSource &source);
  void Stop(AudioSource &source);
  bool IsPlaying(const AudioSource &source) const;
  float PlaybackTime(const AudioSource &source) const;

  void SyncLocked(const AudioSource &source, Voice &voice);
  void SyncAllLocked();
  void MixLocked(float *out, int frames);
  // The silent device's frame: moves the play heads as a mix of `frames` would.
  void AdvanceLocked(int frames);
  void CloseDevice();
  static void AudioCallback(void *self, uint8_t *stream, int bytes);

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  std::vector<AudioSource *> sources_; // by voice slot; game thread only
  std::vector<int> freeSlots_;
  uint32_t device_ = 0;
  bool audioSubsystem_ = false;
  bool shutDown_ = false;
  double silentBacklog_ = 0; // frames the silent device owes, carried between frames
};

} // namespace platform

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
// of sound each frame by moving the play heads without mixing, and tests can pull the mix
// themselves with RenderOffline.
class AudioModule : public EngineModule {
public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  // At most this many voices sound at once. A new sound always starts; at the limit the voice
  // that is quietest at that moment (the oldest of equally quiet ones) makes room for it, so a
  // burst of sounds never silences the newest. Looping voices (music) are never dropped.
  static constexpr int kMaxVoices = 24;
  // The master limiter holds the mix's peaks at this level: many loud sounds at once turn the
  // mix down for a moment (recovering over kLimiterReleaseSeconds) instead of clipping it.
  static constexpr float kCeiling = 0.98f;
  static constexpr float kLimiterReleaseSeconds = 0.25f;

  // One sounding voice, as the mixer sees it.
  struct VoiceState {
    std::string clip;
    float gain = 0; // the source's volume times its group's
    float pitch = 1;
    bool loop = false;
    bool oneShot = false;
    uint64_t started = 0; // order of starting, larger is newer
  };

  explicit AudioModule(bool headless = false);
  ~AudioModule() override;
  AudioModule(const AudioModule&) = delete;
  AudioModule& operator=(const AudioModule&) = delete;

  // True while a real sound device plays the mix: from the second frame on, when there is one.
  bool deviceOpen() const { return device_ != 0; }

  // Mixes the next `frames` frames into `out` (frames * kChannels floats, interleaved), advancing
  // every playing source. Only with the silent device: a real one owns the mix.
  void RenderOffline(float* out, int frames);
  // The voices sounding now, in no particular order.
  std::vector<VoiceState> PlayingVoices() const;
  // What the limiter multiplies the mix by at the moment: 1 while the mix stays under kCeiling.
  float limiterGain() const;

  void BeginFrame() override;
  void OnComponentRemoved(Component& component) override;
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
    bool oneShot = false;
    double position = 0; // in frames of the clip
    uint64_t started = 0;
    // An encoded clip's block being played, decoded; sized on the game thread with the clip.
    std::vector<float> block;
    size_t blockIndex = SIZE_MAX;
  };

  void Register(AudioSource& source);
  void Unregister(AudioSource& source);
  void Play(AudioSource& source);
  void PlayOneShot(AudioSource& source, float volumeScale);
  void Stop(AudioSource& source);
  bool IsPlaying(const AudioSource& source) const;
  float PlaybackTime(const AudioSource& source) const;

  // Makes room for the decoded block of the voice's clip when it is kept encoded.
  static void PrepareBlockLocked(Voice& voice);
  void SyncLocked(const AudioSource& source, Voice& voice);
  void SyncAllLocked();
  void MixLocked(float* out, int frames);
  void MixVoiceLocked(Voice& v, float* out, int frames);
  // The loop of MixVoiceLocked over `read`, which gives the clip's interleaved sample i.
  template <typename Read> static void MixFramesLocked(Voice& v, float* out, int frames, Read read);
  void LimitLocked(float* out, int frames);
  // Drops voices, quietest first, until one more fits under kMaxVoices; `starting` is the voice
  // about to (re)start, which is never dropped.
  void MakeRoomLocked(const Voice* starting);
  // The silent device's frame: moves the play heads as a mix of `frames` would.
  void AdvanceLocked(int frames);
  void OpenDevice();
  void CloseDevice();
  static void AudioCallback(void* self, uint8_t* stream, int bytes);

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  // Overlapping plays of a source's clip; kMaxVoices slots made up front, so starting one never
  // allocates while the audio thread may be waiting on the lock.
  std::vector<Voice> shots_;
  uint64_t startClock_ = 0;
  float limiterGain_ = 1;
  std::vector<AudioSource*> sources_; // by voice slot; game thread only
  std::vector<int> freeSlots_;
  uint32_t device_ = 0;
  bool audioSubsystem_ = false;
  bool deviceWanted_;   // not opened yet: not headless, and before the second frame
  int framesBegun_ = 0; // until the device is opened
  bool shutDown_ = false;
  double silentBacklog_ = 0; // frames the silent device owes, carried between frames
};

} // namespace platform

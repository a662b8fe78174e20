#pragma once

#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioMixerGroup.h"
#include "platform/engine/Component.h"

namespace platform {

class AudioModule;

// Plays a clip through the engine's AudioModule. The fields are read by the mixer when the source
// plays and at the start of every frame, so a change made while playing is heard from the next
// frame on. Replacing the clip stops the source.
class AudioSource : public Component {
public:
  AudioSource();
  ~AudioSource() override;
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  float volume = 1; // 0..1, clamped by the mixer
  float pitch = 1;  // playback speed: 2 plays twice as fast and an octave higher; 0 holds still
  std::shared_ptr<AudioMixerGroup> outputAudioMixerGroup;
  // A muted source plays on silently (music keeps its place), and starts no one-shots.
  bool mute = false;

  // Starts the clip from its beginning, also when it is playing already.
  void Play();
  // Starts the clip once more on a voice of its own, at this source's volume times
  // `volumeScale` and its pitch as they are now, leaving what is playing to ring out. Later
  // changes to the source do not reach it; it ends with its clip.
  void PlayOneShot(float volumeScale = 1);
  void Stop();
  bool isPlaying() const;
  // Position in the clip, in seconds of the clip's own time.
  float time() const;

  void OnDisable() override;

private:
  friend class AudioModule;
  AudioModule* FindModule();

  AudioModule* module_ = nullptr;
  int voice_ = -1;
  bool removed_ = false;
  // Without an AudioModule nothing is mixed; the source still remembers that it was played.
  bool playingUnmixed_ = false;
};

} // namespace platform

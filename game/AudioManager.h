#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/Sound.h"
#include "platform/engine/Component.h"

namespace game {

// Plays the game's sounds by name, each with a little random variation. One lives for the run.
class AudioManager : public platform::Component {
public:
  static AudioManager* instance;
  std::shared_ptr<platform::AudioMixerGroup> mixerGroup;
  std::vector<Sound> sounds;

  static void play(const std::string& sound);
  // As play, at `pitchScale` times the sound's base pitch (the random variation still applies).
  static void playPitched(const std::string& sound, float pitchScale);
  // The player's toggles: off mutes the music, or every other sound, until switched on again.
  static void SetSoundOn(bool on);
  static void SetMusicOn(bool on);
  void Play(const std::string& sound);
  void Play(const std::string& sound, float pitchScale);
  bool soundOn() const { return _soundOn; }
  bool musicOn() const { return _musicOn; }

  // Reads the clips that were missing and whose files are there now, gives them to their
  // sources, and starts a looping sound (the music) asked for while it was silent. A file that
  // cannot be read leaves its sound silent, with a warning. Returns the number of clips read.
  int LoadArrivedClips();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

private:
  void ApplyMutes();
  bool _soundOn = true;
  bool _musicOn = true;
  // The looping sounds asked for while their clips were missing, started when they arrive.
  std::vector<std::string> _waitingLoops;
};

} // namespace game

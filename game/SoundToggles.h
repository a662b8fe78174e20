#pragma once

#include <string>

#include "game/CheckBoxColor.h"
#include "platform/engine/Component.h"

namespace game {

// The HUD's sound and music switches. Each is remembered in the preferences store (1 on, 0 off,
// on when never set) and applied to the sound manager at start-up and on every switch.
class SoundToggles : public platform::Component {
public:
  static inline const std::string SOUND_KEY = "soundOn";
  static inline const std::string MUSIC_KEY = "musicOn";

  platform::Ref<CheckBoxColor> soundCheck;
  platform::Ref<CheckBoxColor> musicCheck;

  void Start() override;
  void ToggleSound();
  void ToggleMusic();
  bool soundOn() const { return _soundOn; }
  bool musicOn() const { return _musicOn; }

private:
  void Apply();
  bool _soundOn = true;
  bool _musicOn = true;
};

} // namespace game

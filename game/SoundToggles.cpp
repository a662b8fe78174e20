/*
 * Start loads both flags from the preferences; each toggle flips one and stores it, and all three
 * then push both flags to the sound manager and the check boxes through Apply.
 */
#include "game/SoundToggles.h"

#include "game/AudioManager.h"
#include "platform/storage/Preferences.h"

namespace game {

using namespace platform;

void SoundToggles::Start() {
  _soundOn = Preferences::GetInt(SOUND_KEY, 1) != 0;
  _musicOn = Preferences::GetInt(MUSIC_KEY, 1) != 0;
  Apply();
}

void SoundToggles::ToggleSound() {
  _soundOn = !_soundOn;
  Preferences::SetInt(SOUND_KEY, _soundOn ? 1 : 0);
  Apply();
}

void SoundToggles::ToggleMusic() {
  _musicOn = !_musicOn;
  Preferences::SetInt(MUSIC_KEY, _musicOn ? 1 : 0);
  Apply();
}

void SoundToggles::Apply() {
  AudioManager::SetSoundOn(_soundOn);
  AudioManager::SetMusicOn(_musicOn);
  // An unset check box is skipped; the sound manager has its setting already.
  if (soundCheck) soundCheck->IsInable(_soundOn);
  if (musicCheck) musicCheck->IsInable(_musicOn);
}

} // namespace game

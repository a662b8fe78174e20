/*
 * Plays named sounds through one shared manager, reached by static calls that do nothing while
 * there is no instance. Awake gives each entry of sounds its own AudioSource, and Play looks an
 * entry up by name and sets that source going. Clips may turn up later: LoadArrivedClips reads
 * them from disk and restarts the loops that were asked for in the meantime.
 */
#include "game/AudioManager.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"

namespace game {

using namespace platform;

AudioManager* AudioManager::instance = nullptr;

void AudioManager::play(const std::string& sound) {
  // Nothing asks for a sound before the first manager exists; such a request is ignored.
  if (instance) instance->Play(sound);
}

void AudioManager::playPitched(const std::string& sound, float pitchScale) {
  if (instance) instance->Play(sound, pitchScale);
}

void AudioManager::SetSoundOn(bool on) {
  if (!instance) return;
  instance->_soundOn = on;
  instance->ApplyMutes();
}

void AudioManager::SetMusicOn(bool on) {
  if (!instance) return;
  instance->_musicOn = on;
  instance->ApplyMutes();
}

// Mutes each source by its own group, music or effects. Entries without a source, as before Awake,
// are skipped.
void AudioManager::ApplyMutes() {
  for (auto& s : sounds)
    if (s.source) s.source->mute = !(s.music ? _musicOn : _soundOn);
}

void AudioManager::Awake() {
  if (instance) {
    Destroy(gameObject());
  } else {
    instance = this;
    DontDestroyOnLoad(gameObject());
  }
  for (auto& s : sounds) {
    auto& source = gameObject().AddComponent<AudioSource>();
    s.source = RefTo(&source);
    source.clip = s.clip;
    source.loop = s.loop;
    source.outputAudioMixerGroup = mixerGroup;
  }
  // Comes after the loop so that the new sources take on the current switches.
  ApplyMutes();
}

void AudioManager::Start() { play("Background"); }

void AudioManager::OnDestroy() {
  // Only the registered manager clears the pointer; a duplicate being destroyed leaves it alone.
  if (instance == this) instance = nullptr;
}

void AudioManager::Play(const std::string& sound) { Play(sound, 1); }

void AudioManager::Play(const std::string& sound, float pitchScale) {
  Sound* found = nullptr;
  for (auto& s : sounds)
    if (s.name == sound) {
      found = &s;
      break;
    }
  if (!found) {
    Log::Warning("Sound: " + sound + " not found!");
    return;
  }
  // A loop asked for before its clip is there is remembered, once per name, for LoadArrivedClips.
  if (!found->clip && found->loop &&
      std::find(_waitingLoops.begin(), _waitingLoops.end(), found->name) == _waitingLoops.end())
    _waitingLoops.push_back(found->name);
  AudioSource& source = *found->source;
  // The variance is the full width of the spread: 0.2 gives a factor between 0.9 and 1.1.
  source.volume =
      found->volume * (1 + Random::Range(-found->volumeVariance / 2, found->volumeVariance / 2));
  source.pitch = found->pitch * pitchScale *
                 (1 + Random::Range(-found->pitchVariance / 2, found->pitchVariance / 2));
  if (found->overlap)
    source.PlayOneShot();
  else
    source.Play();
}

// Returns how many clips this call read. Files not there yet are passed over and tried again on
// the next call.
int AudioManager::LoadArrivedClips() {
  int read = 0;
  for (auto& s : sounds) {
    if (s.clip || s.clipFile.empty()) continue;
    std::error_code missing;
    if (!std::filesystem::is_regular_file(s.clipFile, missing)) continue;
    try {
      s.clip = AudioClip::Load(s.clipFile);
    } catch (const std::runtime_error& e) {
      Log::Warning(std::string("Sound: ") + s.name + " stays silent: " + e.what());
      // The empty name also keeps a waiting loop from being queued again below.
      s.clipFile.clear(); // not read again
      continue;
    }
    ++read;
    if (s.source) s.source->clip = s.clip;
  }
  // A loop keeps the volume and pitch of its last play: played again now, from its beginning.
  std::vector<std::string> waiting;
  // Emptied by the swap first, because the loop below may append to _waitingLoops: a name whose
  // file has still not come goes back in.
  waiting.swap(_waitingLoops);
  for (const std::string& name : waiting) {
    auto s =
        std::find_if(sounds.begin(), sounds.end(), [&](const Sound& o) { return o.name == name; });
    if (s != sounds.end() && s->clip)
      Play(name);
    else if (s != sounds.end() && !s->clipFile.empty())
      _waitingLoops.push_back(name);
  }
  return read;
}

} // namespace game

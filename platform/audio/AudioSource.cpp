/*
 * Forwards a source's calls to the AudioModule it is registered with. Registration is tried on
 * construction and again by Play, PlayOneShot and Stop while no module is known; isPlaying and
 * time only use a module already found. Without one, playingUnmixed_ alone carries the playing
 * state.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioModule.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {

AudioSource::AudioSource() { FindModule(); }

AudioSource::~AudioSource() {
  if (module_) module_->Unregister(*this);
}

AudioModule* AudioSource::FindModule() {
  // Once removed_ is set, a source without a module stays without one instead of registering
  // again.
  if (module_ || removed_) return module_;
  if (Engine* engine = Engine::TryCurrent())
    if (AudioModule* m = engine->GetModule<AudioModule>()) m->Register(*this);
  // Returns whatever Register left in module_, not the module looked up above.
  return module_;
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    Log::Warning("Can not play a disabled audio source");
    return;
  }
  if (AudioModule* m = FindModule())
    m->Play(*this);
  else
    playingUnmixed_ = clip != nullptr;
}

void AudioSource::PlayOneShot(float volumeScale) {
  if (!isActiveAndEnabled()) {
    Log::Warning("Can not play a disabled audio source");
    return;
  }
  if (AudioModule* m = FindModule()) m->PlayOneShot(*this, volumeScale);
}

void AudioSource::Stop() {
  playingUnmixed_ = false;
  if (AudioModule* m = FindModule()) m->Stop(*this);
}

bool AudioSource::isPlaying() const {
  return module_ ? module_->IsPlaying(*this) : playingUnmixed_;
}

float AudioSource::time() const { return module_ ? module_->PlaybackTime(*this) : 0.0f; }

void AudioSource::OnDisable() { Stop(); }

} // namespace platform

#include "platform/audio/AudioModule.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace platform {
namespace {
constexpr int kDeviceBufferFrames = 1024;
} // namespace

AudioModule::AudioModule(bool headless) : deviceWanted_(!headless) { shots_.resize(kMaxVoices); }

void AudioModule::OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("Audio: no sound device (") + SDL_GetError() + "), playing silently");
    return;
  }
  audioSubsystem_ = true;
  const char* driver = SDL_GetCurrentAudioDriver();
  // The dummy driver consumes sound on a timer thread of its own: treat it as no device, so that
  // the mix stays in step with the frames.
  if (driver && std::strcmp(driver, "dummy") == 0) {
    CloseDevice();
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = kDeviceBufferFrames;
  want.callback = &AudioModule::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware wants, so the mix keeps one format.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Log::Warning(std::string("Audio: cannot open the sound device (") + SDL_GetError() +
                 "), playing silently");
    // The audio system stays up until shutdown: stopping it waits for ALSA's device watcher,
    // which wakes only every 100 ms, and start-up should not wait for that.
    return;
  }
  SDL_PauseAudioDevice(device_, 0);
}

AudioModule::~AudioModule() { OnShutdown(); }

void AudioModule::CloseDevice() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_); // waits for a running callback to return
    device_ = 0;
  }
  if (audioSubsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSubsystem_ = false;
  }
}

void AudioModule::OnShutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  CloseDevice();
  std::lock_guard lock(mutex_);
  for (AudioSource* s : sources_)
    if (s) {
      s->module_ = nullptr;
      s->voice_ = -1;
    }
  sources_.clear();
  voices_.clear();
  shots_.clear();
  freeSlots_.clear();
}

void AudioModule::Register(AudioSource& source) {
  if (shutDown_) return;
  std::lock_guard lock(mutex_);
  int slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<int>(voices_.size());
    voices_.emplace_back();
    sources_.push_back(nullptr);
  }
  voices_[slot] = Voice{};
  voices_[slot].used = true;
  sources_[slot] = &source;
  source.module_ = this;
  source.voice_ = slot;
}

void AudioModule::Unregister(AudioSource& source) {
  if (source.module_ != this) return;
  std::lock_guard lock(mutex_);
  int slot = source.voice_;
  voices_[slot] = Voice{}; // lets go of the clip and group here, on the game thread
  sources_[slot] = nullptr;
  freeSlots_.push_back(slot);
  source.module_ = nullptr;
  source.voice_ = -1;
}

void AudioModule::OnComponentRemoved(Component& component) {
  if (auto* source = dynamic_cast<AudioSource*>(&component)) {
    Unregister(*source);
    source->removed_ = true;
  }
}

void AudioModule::PrepareBlockLocked(Voice& voice) {
  voice.blockIndex = SIZE_MAX;
  // Its samples are not read for this: a clip read on demand is read only to be heard.
  if (const size_t perBlock = voice.clip ? voice.clip->samplesPerBlock() : 0)
    voice.block.resize(perBlock); // grows a slot's buffer once, at most
}

void AudioModule::SyncLocked(const AudioSource& source, Voice& voice) {
  if (voice.clip != source.clip) {
    voice.clip = source.clip;
    voice.playing = false;
    voice.position = 0;
    PrepareBlockLocked(voice);
  }
  voice.group = source.outputAudioMixerGroup;
  voice.volume = source.mute ? 0.0f : std::clamp(source.volume, 0.0f, 1.0f);
  voice.pitch = std::max(0.0f, source.pitch);
  voice.loop = source.loop;
}

void AudioModule::SyncAllLocked() {
  for (size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i]) SyncLocked(*sources_[i], voices_[i]);
}

void AudioModule::Play(AudioSource& source) {
  std::lock_guard lock(mutex_);
  Voice& v = voices_[source.voice_];
  SyncLocked(source, v);
  v.position = 0;
  const bool audible = v.clip != nullptr && v.clip->samples() > 0;
  if (audible && !v.playing) MakeRoomLocked(&v);
  v.playing = audible;
  v.started = ++startClock_;
}

void AudioModule::PlayOneShot(AudioSource& source, float volumeScale) {
  if (source.mute || !source.clip || source.clip->samples() == 0 || shots_.empty()) return;
  std::lock_guard lock(mutex_);
  MakeRoomLocked(nullptr);
  auto free = std::find_if(shots_.begin(), shots_.end(), [](const Voice& v) { return !v.playing; });
  if (free == shots_.end())
    return; // every slot holds a loop-protected voice; cannot happen with fewer loops than slots
  Voice& v = *free;
  v.used = true;
  v.oneShot = true;
  v.clip = source.clip; // the one this slot held before is let go here, on the game thread
  PrepareBlockLocked(v);
  v.group = source.outputAudioMixerGroup;
  v.volume = std::clamp(source.volume * volumeScale, 0.0f, 1.0f);
  v.pitch = std::max(0.0f, source.pitch);
  v.loop = false;
  v.position = 0;
  v.playing = true;
  v.started = ++startClock_;
}

void AudioModule::MakeRoomLocked(const Voice* starting) {
  auto gainOf = [](const Voice& v) { return v.volume * (v.group ? v.group->volume() : 1.0f); };
  for (;;) {
    int playing = 0;
    Voice* victim = nullptr;
    float victimLevel = 0;
    auto consider = [&](Voice& v) {
      if (!v.used || !v.playing || &v == starting) return;
      ++playing;
      if (v.loop || !v.clip) return;
      const float level = gainOf(v) * v.clip->levelAt(v.position);
      if (!victim || level < victimLevel || (level == victimLevel && v.started < victim->started)) {
        victim = &v;
        victimLevel = level;
      }
    };
    for (Voice& v : voices_) consider(v);
    for (Voice& v : shots_) consider(v);
    if (playing < kMaxVoices || !victim) return;
    victim->playing = false;
    victim->position = 0;
  }
}

std::vector<AudioModule::VoiceState> AudioModule::PlayingVoices() const {
  std::lock_guard lock(mutex_);
  std::vector<VoiceState> out;
  auto add = [&](const Voice& v) {
    if (!v.used || !v.playing || !v.clip) return;
    out.push_back({v.clip->name(), v.volume * (v.group ? v.group->volume() : 1.0f), v.pitch, v.loop,
                   v.oneShot, v.started});
  };
  for (const Voice& v : voices_) add(v);
  for (const Voice& v : shots_) add(v);
  return out;
}

float AudioModule::limiterGain() const {
  std::lock_guard lock(mutex_);
  return limiterGain_;
}

void AudioModule::Stop(AudioSource& source) {
  std::lock_guard lock(mutex_);
  Voice& v = voices_[source.voice_];
  v.playing = false;
  v.position = 0;
}

bool AudioModule::IsPlaying(const AudioSource& source) const {
  std::lock_guard lock(mutex_);
  return voices_[source.voice_].playing;
}

float AudioModule::PlaybackTime(const AudioSource& source) const {
  std::lock_guard lock(mutex_);
  const Voice& v = voices_[source.voice_];
  if (!v.clip) return 0;
  return static_cast<float>(v.position / v.clip->frequency());
}

void AudioModule::MixLocked(float* out, int frames) {
  std::fill(out, out + static_cast<size_t>(frames) * kChannels, 0.0f);
  for (Voice& v : voices_) MixVoiceLocked(v, out, frames);
  for (Voice& v : shots_) MixVoiceLocked(v, out, frames);
  LimitLocked(out, frames);
  // The limiter keeps the mix under the ceiling; the clamp only guards against a non-finite gain.
  for (int i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void AudioModule::LimitLocked(float* out, int frames) {
  // Instant attack, so no frame ever passes the ceiling; a smooth release back towards 1.
  static const float release =
      1.0f - std::exp(-1.0f / (kLimiterReleaseSeconds * static_cast<float>(kSampleRate)));
  float gain = limiterGain_;
  for (int i = 0; i < frames; ++i) {
    float& left = out[2 * i];
    float& right = out[2 * i + 1];
    gain += (1.0f - gain) * release;
    const float peak = std::max(std::fabs(left), std::fabs(right));
    if (peak * gain > kCeiling) gain = kCeiling / peak;
    left *= gain;
    right *= gain;
  }
  limiterGain_ = gain;
}

void AudioModule::MixVoiceLocked(Voice& v, float* out, int frames) {
  if (!v.used || !v.playing || !v.clip) return;
  const AudioClip& clip = *v.clip;
  if (const ImaAdpcmWav::Blocks* blocks = clip.blocks()) {
    // Mono. A block's first sample is in its header, so the sample after a block's last one
    // (which the interpolation reads) never swaps the decoded block out.
    const size_t per = blocks->samplesPerBlock;
    MixFramesLocked(v, out, frames, [&v, blocks, per](size_t i) {
      const size_t b = i / per;
      const size_t k = i - b * per;
      if (k == 0) return blocks->FirstSample(b);
      if (b != v.blockIndex) {
        blocks->DecodeBlock(b, v.block.data());
        v.blockIndex = b;
      }
      return v.block[k];
    });
  } else {
    const float* data = clip.data().data();
    MixFramesLocked(v, out, frames, [data](size_t i) { return data[i]; });
  }
}

template <typename Read>
void AudioModule::MixFramesLocked(Voice& v, float* out, int frames, Read read) {
  const AudioClip& clip = *v.clip;
  const int channels = clip.channels();
  const double length = clip.samples();
  const size_t last = static_cast<size_t>(clip.samples()) - 1;
  const float gain = v.volume * (v.group ? v.group->volume() : 1.0f);
  // Pitch and the clip's own rate both set how far one output frame moves through the clip.
  const double step = static_cast<double>(v.pitch) * clip.frequency() / kSampleRate;
  double pos = v.position;
  for (int i = 0; i < frames; ++i) {
    if (pos >= length) {
      if (!v.loop) {
        v.playing = false;
        pos = 0;
        break;
      }
      pos = std::fmod(pos, length);
    }
    size_t i0 = static_cast<size_t>(pos);
    size_t i1 = i0 < last ? i0 + 1 : (v.loop ? 0 : i0);
    float frac = static_cast<float>(pos - static_cast<double>(i0));
    float left, right;
    if (channels == 1) {
      const float a = read(i0), b = read(i1);
      left = right = a + (b - a) * frac;
    } else {
      const float a0 = read(2 * i0), a1 = read(2 * i0 + 1);
      const float b0 = read(2 * i1), b1 = read(2 * i1 + 1);
      left = a0 + (b0 - a0) * frac;
      right = a1 + (b1 - a1) * frac;
    }
    out[2 * i] += left * gain;
    out[2 * i + 1] += right * gain;
    pos += step;
  }
  // A clip that ended on the last frame of this buffer reads as stopped (or wrapped) at once.
  if (v.playing && pos >= length) {
    if (v.loop) {
      pos = std::fmod(pos, length);
    } else {
      v.playing = false;
      pos = 0;
    }
  }
  v.position = v.playing ? pos : 0;
}

void AudioModule::AudioCallback(void* self, uint8_t* stream, int bytes) {
  auto* module = static_cast<AudioModule*>(self);
  int frames = bytes / static_cast<int>(sizeof(float) * kChannels);
  std::lock_guard lock(module->mutex_);
  module->MixLocked(reinterpret_cast<float*>(stream), frames);
}

void AudioModule::RenderOffline(float* out, int frames) {
  if (device_ != 0)
    throw std::runtime_error("RenderOffline needs the silent audio device; a sound device is open");
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  SyncAllLocked();
  MixLocked(out, frames);
}

void AudioModule::BeginFrame() {
  // The sound device is opened once the first frame is out: finding and starting it takes the
  // drivers milliseconds that the first frame would wait for, and meanwhile the silent device
  // keeps the play heads moving.
  if (deviceWanted_ && ++framesBegun_ > 1 && !shutDown_) {
    deviceWanted_ = false;
    OpenDevice();
  }
  std::lock_guard lock(mutex_);
  SyncAllLocked();
  if (device_ != 0) return;
  // The silent device plays in real time as the frame clock tells it, so sources end on time.
  Engine* engine = Engine::TryCurrent();
  if (!engine) return;
  silentBacklog_ += static_cast<double>(engine->unscaledDeltaTime) * kSampleRate;
  int frames = static_cast<int>(silentBacklog_);
  silentBacklog_ -= frames;
  if (frames > 0) AdvanceLocked(frames);
}

void AudioModule::AdvanceLocked(int frames) {
  // Where the mix would have left each play head, without making the sound nobody hears.
  auto advance = [frames](Voice& v) {
    if (!v.used || !v.playing || !v.clip) return;
    const double length = v.clip->samples();
    const double step = static_cast<double>(v.pitch) * v.clip->frequency() / kSampleRate;
    double pos = v.position + step * frames;
    if (pos < length) {
      v.position = pos;
    } else if (v.loop) {
      v.position = std::fmod(pos, length);
    } else {
      v.playing = false;
      v.position = 0;
    }
  };
  for (Voice& v : voices_) advance(v);
  for (Voice& v : shots_) advance(v);
}

} // namespace platform

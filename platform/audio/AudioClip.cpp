#include "platform/audio/AudioClip.h"

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/audio/AudioModule.h"

namespace platform {

AudioClip::AudioClip(std::string name, std::vector<float> interleaved, int channels, int frequency)
    : name_(std::move(name)), data_(std::move(interleaved)), channels_(channels),
      frequency_(frequency) {
  if (channels != 1 && channels != 2)
    throw std::invalid_argument("An audio clip has one or two channels, not " +
                                std::to_string(channels));
  if (frequency <= 0)
    throw std::invalid_argument("An audio clip needs a positive frequency");
  if (data_.size() % static_cast<size_t>(channels) != 0)
    throw std::invalid_argument("The sample count of an audio clip must be a multiple of its "
                                "channel count");
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> interleaved,
                                             int channels, int frequency) {
  return std::make_shared<AudioClip>(std::move(name), std::move(interleaved), channels, frequency);
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string &path) {
  SDL_AudioSpec spec;
  Uint8 *buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &buffer, &length))
    throw std::runtime_error("Cannot load audio clip '" + path + "': " + SDL_GetError());
  struct Freer {
    Uint8 *p;
    ~Freer() { SDL_FreeWAV(p); }
  } freeWav{buffer};

  int outChannels = spec.channels == 1 ? 1 : 2;
  SDL_AudioCVT cvt;
  int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                                static_cast<Uint8>(outChannels), AudioModule::kSampleRate);
  if (built < 0)
    throw std::runtime_error("Cannot convert audio clip '" + path + "': " + SDL_GetError());

  std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
  if (length > 0)
    std::memcpy(work.data(), buffer, length);
  size_t outBytes = length;
  if (built > 0) {
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) < 0)
      throw std::runtime_error("Cannot convert audio clip '" + path + "': " + SDL_GetError());
    outBytes = static_cast<size_t>(cvt.len_cvt);
  }
  size_t count = outBytes / sizeof(float);
  count -= count % static_cast<size_t>(outChannels); // a partial last frame is dropped
  std::vector<float> samples(count);
  if (count > 0)
    std::memcpy(samples.data(), work.data(), count * sizeof(float));
  return Create(std::filesystem::path(path).stem().string(), std::move(samples), outChannels,
                AudioModule::kSampleRate);
}

} // namespace platform

#include "platform/audio/AudioClip.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "platform/audio/AudioModule.h"
#include "platform/audio/ImaAdpcmWav.h"

namespace platform {

AudioClip::AudioClip(std::string name, std::vector<float> interleaved, int channels, int frequency)
    : name_(std::move(name)), data_(std::move(interleaved)), channels_(channels),
      frequency_(frequency) {
  if (channels != 1 && channels != 2)
    throw std::invalid_argument("An audio clip has one or two channels, not " +
                                std::to_string(channels));
  if (frequency <= 0) throw std::invalid_argument("An audio clip needs a positive frequency");
  if (data_.size() % static_cast<size_t>(channels) != 0)
    throw std::invalid_argument("The sample count of an audio clip must be a multiple of its "
                                "channel count");
}

AudioClip::AudioClip(std::string name, ImaAdpcmWav::Blocks blocks)
    : name_(std::move(name)),
      blocks_(std::make_unique<const ImaAdpcmWav::Blocks>(std::move(blocks))), channels_(1),
      frequency_(blocks_->rate) {
  if (frequency_ <= 0) throw std::invalid_argument("An audio clip needs a positive frequency");
  if (blocks_->samplesPerBlock == 0)
    throw std::invalid_argument("An encoded audio clip needs samples in its blocks");
}

const std::vector<float>& AudioClip::data() const {
  if (blocks_)
    throw std::logic_error("The audio clip '" + name_ + "' is kept encoded; Decoded() decodes it");
  return data_;
}

std::vector<float> AudioClip::Decoded() const {
  if (!blocks_) return data_;
  std::vector<float> out(blocks_->samples);
  for (size_t b = 0; b < blocks_->blockCount(); ++b)
    blocks_->DecodeBlock(b, out.data() + b * blocks_->samplesPerBlock);
  return out;
}

void AudioClip::FindPeaks() const {
  const size_t blockSamples = static_cast<size_t>(kLevelBlockFrames) * channels_;
  if (!blocks_) {
    blockPeaks_.assign((data_.size() + blockSamples - 1) / blockSamples, 0.0f);
    for (size_t b = 0; b < blockPeaks_.size(); ++b) {
      const float* from = data_.data() + b * blockSamples;
      const float* to = data_.data() + std::min(data_.size(), (b + 1) * blockSamples);
      float peak = 0;
      for (const float* p = from; p < to; ++p) peak = std::max(peak, std::fabs(*p));
      blockPeaks_[b] = peak;
    }
    return;
  }
  // One ADPCM block at a time, never the whole clip at once.
  const ImaAdpcmWav::Blocks& blocks = *blocks_;
  blockPeaks_.assign((blocks.samples + blockSamples - 1) / blockSamples, 0.0f);
  std::vector<float> decoded(blocks.samplesPerBlock);
  for (size_t b = 0; b < blocks.blockCount(); ++b) {
    blocks.DecodeBlock(b, decoded.data());
    const size_t first = b * blocks.samplesPerBlock;
    for (size_t k = 0; k < blocks.SamplesIn(b); ++k) {
      float& peak = blockPeaks_[(first + k) / blockSamples];
      peak = std::max(peak, std::fabs(decoded[k]));
    }
  }
}

float AudioClip::levelAt(double frame) const {
  if (frame < 0) return 0;
  std::call_once(peaksFound_, [this] { FindPeaks(); });
  const auto block = static_cast<size_t>(frame / kLevelBlockFrames);
  return block < blockPeaks_.size() ? blockPeaks_[block] : 0.0f;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, std::vector<float> interleaved,
                                             int channels, int frequency) {
  return std::make_shared<AudioClip>(std::move(name), std::move(interleaved), channels, frequency);
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
  // Read once, straight into memory left uninitialised: the music is kept as read (its blocks
  // within it), so start-up neither clears nor copies its 0.8 MB.
  std::unique_ptr<uint8_t[]> file;
  size_t fileSize = 0;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot load audio clip '" + path + "': cannot open it");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) throw std::runtime_error("Cannot load audio clip '" + path + "': read failed");
    fileSize = static_cast<size_t>(size);
    file = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(fileSize, 1));
    in.read(reinterpret_cast<char*>(file.get()), size);
    if (!in) throw std::runtime_error("Cannot load audio clip '" + path + "': read failed");
  }
  const std::string name = std::filesystem::path(path).stem().string();
  ImaAdpcmWav::Blocks adpcm;
  try {
    if (ImaAdpcmWav::Read(file, fileSize, adpcm))
      return std::make_shared<AudioClip>(name, std::move(adpcm));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Cannot load audio clip '" + path + "': " + e.what());
  }

  SDL_AudioSpec wavFormat;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (fileSize > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::runtime_error("Cannot load audio clip '" + path + "': too large");
  SDL_RWops* stream = SDL_RWFromConstMem(file.get(), static_cast<int>(fileSize));
  if (!stream || !SDL_LoadWAV_RW(stream, 1, &wavFormat, &buffer, &length))
    throw std::runtime_error("Cannot load audio clip '" + path + "': " + SDL_GetError());
  struct Freer {
    Uint8* p;
    ~Freer() { SDL_FreeWAV(p); }
  } freeWav{buffer};
  if (wavFormat.freq <= 0)
    throw std::runtime_error("Cannot convert audio clip '" + path + "': no sample rate");

  // The clip keeps its own rate, which the mixer follows as it plays: resampling to the mixer's
  // rate here took SDL tens of milliseconds for the music at start-up and doubled its size.
  const int outChannels = wavFormat.channels == 1 ? 1 : 2;
  const size_t frameSamples = static_cast<size_t>(outChannels);
  std::vector<float> samples;
  if (wavFormat.format == AUDIO_S16SYS && wavFormat.channels == outChannels) {
    // The usual clip, 16-bit PCM in one or two channels, scaled as SDL's own conversion does.
    const auto* pcm = reinterpret_cast<const Sint16*>(buffer);
    size_t count = length / sizeof(Sint16);
    count -= count % frameSamples; // a partial last frame is dropped
    samples.resize(count);
    for (size_t k = 0; k < count; ++k) samples[k] = static_cast<float>(pcm[k]) * (1.0f / 32768.0f);
  } else {
    SDL_AudioCVT cvt;
    int built = SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq,
                                  AUDIO_F32SYS, static_cast<Uint8>(outChannels), wavFormat.freq);
    if (built < 0)
      throw std::runtime_error("Cannot convert audio clip '" + path + "': " + SDL_GetError());
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    if (length > 0) std::memcpy(work.data(), buffer, length);
    size_t outBytes = length;
    if (built > 0) {
      cvt.buf = work.data();
      cvt.len = static_cast<int>(length);
      if (SDL_ConvertAudio(&cvt) < 0)
        throw std::runtime_error("Cannot convert audio clip '" + path + "': " + SDL_GetError());
      outBytes = static_cast<size_t>(cvt.len_cvt);
    }
    size_t count = outBytes / sizeof(float);
    count -= count % frameSamples;
    samples.resize(count);
    if (count > 0) std::memcpy(samples.data(), work.data(), count * sizeof(float));
  }
  return Create(name, std::move(samples), outChannels, wavFormat.freq);
}

} // namespace platform

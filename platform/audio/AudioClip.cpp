/*
 * Turns WAV files or samples in memory into clips that hold either float samples or IMA ADPCM
 * blocks. Load reads everything at once through LoadNow or, with reading on demand switched on,
 * tries to take the length and format from the header alone; ReadSamples then calls LoadNow when
 * data(), blocks(), Decoded() or levelAt() first needs the samples. Two once-flags guard the
 * filling of the mutable members, so const callers on different threads share one read and one
 * search for peaks. ReadSamples leaves the length, format and rate as the constructor set them.
 */
#include "platform/audio/AudioClip.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "platform/audio/AudioModule.h"
#include "platform/audio/ImaAdpcmWav.h"
#include "platform/engine/Log.h"

namespace platform {
namespace {

// Load looks at this for each new clip. Clips already made are not affected: a non-empty path_
// marks those that read on demand.
std::atomic<bool> g_readOnDemand{false};

// Enough of a file's start for the chunks before its samples in the usual WAV.
constexpr size_t kHeadBytes = 512;

// Built byte by byte, because WAV numbers are little-endian and may lie unaligned: 0x44 0xAC gives
// 0xAC44 = 44100.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// The layout of a plain 16-bit PCM WAV in one or two channels, from its first `head` bytes, of
// `size`: true only when nothing in it leaves room for doubt about what SDL makes of it (the
// plain format chunk, the data chunk whole within the file), so that its length is known before
// its samples are read.
bool PlainPcmLayout(const uint8_t* file, size_t head, size_t size, int& channels, int& rate,
                    size_t& frames) {
  if (head < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0)
    return false;
  bool fmtFound = false;
  for (size_t at = 12; at + 8 <= head;) {
    const uint32_t chunk = U32(file + at + 4);
    const size_t body = at + 8;
    // body is at most head, which lies within the file, so the subtraction cannot wrap, while body
    // + chunk could where size_t has 32 bits.
    if (chunk > size - body) return false;
    if (std::memcmp(file + at, "fmt ", 4) == 0) {
      if (fmtFound || chunk != 16 || body + 16 > head) return false;
      const uint8_t* fmt = file + body;
      channels = U16(fmt + 2);
      rate = static_cast<int>(U32(fmt + 4));
      // The frame size and the byte rate repeat what the other fields say and must agree with
      // them: 16-bit stereo at 44100 Hz needs 4 and 176400.
      if (U16(fmt) != 1 || U16(fmt + 14) != 16 || (channels != 1 && channels != 2) ||
          U16(fmt + 12) != channels * 2 || U32(fmt + 8) != U32(fmt + 4) * U16(fmt + 12) ||
          rate <= 0)
        return false;
      fmtFound = true;
    } else if (std::memcmp(file + at, "data", 4) == 0) {
      // The format has to come first, since its channel count gives the frame size: 4000 bytes of
      // stereo make 1000 frames. No data or a partial frame sends the file to the full read.
      if (!fmtFound || chunk == 0 || chunk % (2 * static_cast<size_t>(channels)) != 0) return false;
      frames = chunk / (2 * static_cast<size_t>(channels));
      return true;
    } else if (std::memcmp(file + at, "LIST", 4) != 0) {
      return false; // a chunk SDL may read something from
    }
    // Chunks start at even offsets, so a LIST of 7 bytes has one pad byte after it. A long chunk
    // can carry the position past head, which ends the loop and leaves the file to the full read.
    at = body + chunk + (chunk & 1);
  }
  return false;
}

} // namespace

AudioClip::AudioClip(std::string name, std::vector<float> interleaved, int channels, int frequency)
    : name_(std::move(name)), data_(std::move(interleaved)), channels_(channels),
      frequency_(frequency) {
  // This division runs before the channel check below, so zero channels must be caught here for
  // the exception to be reached.
  samples_ = channels > 0 ? static_cast<int>(data_.size() / static_cast<size_t>(channels)) : 0;
  if (channels != 1 && channels != 2)
    throw std::invalid_argument("An audio clip has one or two channels, not " +
                                std::to_string(channels));
  if (frequency <= 0) throw std::invalid_argument("An audio clip needs a positive frequency");
  if (data_.size() % static_cast<size_t>(channels) != 0)
    throw std::invalid_argument("The sample count of an audio clip must be a multiple of its "
                                "channel count");
}

// The rate is read from blocks_, as the parameter has been moved from by then. Members are
// initialised in the order of their declaration, so blocks_ must stay declared before frequency_.
AudioClip::AudioClip(std::string name, ImaAdpcmWav::Blocks blocks)
    : name_(std::move(name)),
      blocks_(std::make_unique<const ImaAdpcmWav::Blocks>(std::move(blocks))), channels_(1),
      frequency_(blocks_->rate) {
  if (frequency_ <= 0) throw std::invalid_argument("An audio clip needs a positive frequency");
  if (blocks_->samplesPerBlock == 0)
    throw std::invalid_argument("An encoded audio clip needs samples in its blocks");
  samples_ = static_cast<int>(blocks_->samples);
  encoded_ = true;
  samplesPerBlock_ = blocks_->samplesPerBlock;
}

// A null layout means plain PCM and makes the clip not encoded. encoded_ and samplesPerBlock_ are
// worked out from blocks_ and must stay declared after it. The caller makes sure that samples fits
// an int.
AudioClip::AudioClip(std::string name, std::string path, int channels, int frequency,
                     size_t samples, std::unique_ptr<const ImaAdpcmWav::Blocks> layout)
    : name_(std::move(name)), path_(std::move(path)), blocks_(std::move(layout)),
      samples_(static_cast<int>(samples)), encoded_(blocks_ != nullptr),
      samplesPerBlock_(blocks_ ? blocks_->samplesPerBlock : 0), channels_(channels),
      frequency_(frequency) {}

void AudioClip::SetReadOnDemand(bool on) { g_readOnDemand = on; }

// A second thread waits in call_once until the first has finished, so it never sees half-filled
// samples. Failures are caught inside the lambda: an exception leaving it would keep the flag
// unset, and the next caller would read the file again.
void AudioClip::ReadSamples() const {
  if (path_.empty()) return;
  std::call_once(samplesRead_, [this] {
    try {
      std::shared_ptr<AudioClip> read = LoadNow(path_);
      // Callers may have used the header's values since Load. The mixer bounds its play head by
      // samples(), so taking over a shorter file would let it read past the end.
      if (read->encoded_ != encoded_ || read->samples_ != samples_ ||
          read->channels_ != channels_ || read->frequency_ != frequency_)
        throw std::runtime_error("Cannot load audio clip '" + path_ +
                                 "': the file changed after it was loaded");
      data_ = std::move(read->data_);
      if (encoded_) blocks_ = std::move(read->blocks_);
    } catch (const std::exception& e) {
      Log::Error(std::string(e.what()) + "; it plays as silence");
      // The silence has the length the header promised, so a play head moves and ends as it would
      // with sound.
      if (!encoded_) {
        data_.assign(static_cast<size_t>(samples_) * static_cast<size_t>(channels_), 0.0f);
        return;
      }
      // Blocks of zeros decode to zeros.
      auto silent = std::make_unique<ImaAdpcmWav::Blocks>();
      // blocks_ is replaced only as the last step of a successful read, so it still holds the
      // header's layout here. make_unique clears the bytes, which the silence depends on.
      silent->storage = std::make_unique<uint8_t[]>(std::max<size_t>(blocks_->dataBytes, 1));
      silent->first = silent->storage.get();
      silent->dataBytes = blocks_->dataBytes;
      silent->blockAlign = blocks_->blockAlign;
      silent->samplesPerBlock = blocks_->samplesPerBlock;
      silent->samples = blocks_->samples;
      silent->rate = blocks_->rate;
      blocks_ = std::move(silent);
    }
  });
}

const ImaAdpcmWav::Blocks* AudioClip::blocks() const {
  if (!encoded_) return nullptr;
  ReadSamples();
  return blocks_.get();
}

// The encoded check stands before the read, so a call on the wrong kind of clip throws without
// touching the file.
const std::vector<float>& AudioClip::data() const {
  if (encoded_)
    throw std::logic_error("The audio clip '" + name_ + "' is kept encoded; Decoded() decodes it");
  ReadSamples();
  return data_;
}

std::vector<float> AudioClip::Decoded() const {
  ReadSamples();
  if (!encoded_) return data_;
  std::vector<float> out(blocks_->samples);
  // Block b starts at sample b * samplesPerBlock: with 505 samples per block, block 2 starts at
  // 1010.
  for (size_t b = 0; b < blocks_->blockCount(); ++b)
    blocks_->DecodeBlock(b, out.data() + b * blocks_->samplesPerBlock);
  return out;
}

void AudioClip::FindPeaks() const {
  ReadSamples();
  const size_t blockSamples = static_cast<size_t>(kLevelBlockFrames) * channels_;
  if (!blocks_) {
    // One entry covers 512 frames, so 1024 samples in stereo. Rounding up gives a shorter last
    // stretch its own entry: 1500 stereo samples make (1500 + 1023) / 1024 = 2.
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
      // ADPCM blocks and level stretches need not be the same size, so each sample finds its
      // stretch by its place in the clip: with 505 samples per block, sample 10 of block 1 is
      // number 515 and falls in stretch 1.
      float& peak = blockPeaks_[(first + k) / blockSamples];
      peak = std::max(peak, std::fabs(decoded[k]));
    }
  }
}

// The first call scans the whole clip, later ones only look up: frame 1300 reads entry 2, as 1300
// / 512 is 2.5. Negative frames must leave first, because converting a negative double to size_t
// is undefined.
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
  if (!g_readOnDemand) return LoadNow(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot load audio clip '" + path + "': cannot open it");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) throw std::runtime_error("Cannot load audio clip '" + path + "': read failed");
  uint8_t head[kHeadBytes];
  // A file shorter than the buffer puts the stream in its fail state, which is expected here:
  // gcount tells how much arrived, and the layout readers get that number.
  in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(kHeadBytes));
  const size_t got = static_cast<size_t>(in.gcount());
  const size_t fileSize = static_cast<size_t>(size);
  const std::string name = std::filesystem::path(path).stem().string();
  auto layout = std::make_unique<ImaAdpcmWav::Blocks>();
  bool adpcm = false;
  try {
    adpcm = ImaAdpcmWav::ReadLayout(head, got, fileSize, *layout);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Cannot load audio clip '" + path + "': " + e.what());
  }
  // Lengths are kept as int, so a longer clip is not built from its header, and neither is an
  // empty one.
  if (adpcm && layout->samples > 0 && layout->samples <= std::numeric_limits<int>::max()) {
    // Copied out before the call: the order in which arguments are evaluated is not fixed, and
    // moving layout first would leave nothing to read these from.
    const int rate = layout->rate;
    const size_t samples = layout->samples;
    // This constructor is private and out of make_shared's reach, hence the plain new.
    return std::shared_ptr<AudioClip>(
        new AudioClip(name, path, 1, rate, samples, std::move(layout)));
  }
  int channels = 0, rate = 0;
  size_t frames = 0;
  if (!adpcm && PlainPcmLayout(head, got, fileSize, channels, rate, frames) &&
      frames <= static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::shared_ptr<AudioClip>(new AudioClip(name, path, channels, rate, frames, nullptr));
  // Anything else is read now, as its length is known only then.
  return LoadNow(path);
}

std::shared_ptr<AudioClip> AudioClip::LoadNow(const std::string& path) {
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
    file.reset(new uint8_t[std::max<size_t>(fileSize, 1)]); // left uninitialised
    in.read(reinterpret_cast<char*>(file.get()), size);
    // A read that stops short of the measured size sets the fail state too, so a file cut short
    // meanwhile is refused here.
    if (!in) throw std::runtime_error("Cannot load audio clip '" + path + "': read failed");
  }
  const std::string name = std::filesystem::path(path).stem().string();
  ImaAdpcmWav::Blocks adpcm;
  try {
    // The code below still needs the bytes when Read returns false, so Read may take them over
    // only when it returns true.
    if (ImaAdpcmWav::Read(file, fileSize, adpcm))
      return std::make_shared<AudioClip>(name, std::move(adpcm));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Cannot load audio clip '" + path + "': " + e.what());
  }

  SDL_AudioSpec wavFormat;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // SDL takes the size of the memory as an int.
  if (fileSize > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw std::runtime_error("Cannot load audio clip '" + path + "': too large");
  SDL_RWops* stream = SDL_RWFromConstMem(file.get(), static_cast<int>(fileSize));
  // The 1 has SDL close the stream itself, on failure as well. The stream only points into file,
  // which must stay alive until this call returns.
  if (!stream || !SDL_LoadWAV_RW(stream, 1, &wavFormat, &buffer, &length))
    throw std::runtime_error("Cannot load audio clip '" + path + "': " + SDL_GetError());
  // Gives SDL's buffer back on every way out from here, the throws included.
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
    // The rate is the same on both sides, so only the sample format and the channels change. The
    // result is negative on failure and 0 when the data already has the wanted form; the bytes are
    // then copied as they are.
    int built = SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq,
                                  AUDIO_F32SYS, static_cast<Uint8>(outChannels), wavFormat.freq);
    if (built < 0)
      throw std::runtime_error("Cannot convert audio clip '" + path + "': " + SDL_GetError());
    // SDL converts in place, so the buffer needs room for the largest stage, which len_mult gives:
    // 1000 bytes of 8-bit mono grow to 4000 as float.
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
  // A clip made this way has an empty path_, so ReadSamples returns at once for it and never comes
  // back to LoadNow.
  return Create(name, std::move(samples), outChannels, wavFormat.freq);
}

} // namespace platform

/*
 * Builds mono sound in a float buffer and encodes it as WAV. Samples are summed without a limit,
 * so they may pass full scale until normalize sets the loudest one to a chosen level; both writers
 * clamp what still lies outside -1 to 1. PCM goes out sample by sample, while the ADPCM writer
 * first fills a byte buffer block by block. Chunk sizes are computed before writing, so no header
 * has to be patched afterwards.
 */
#include "AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace assetgen {

AudioClip::AudioClip(int rate, std::size_t frames) : _rate(rate), _samples(frames, 0.0f) {}

void AudioClip::add(std::size_t i, float v, bool wrap) {
  if (wrap) i %= _samples.size();
  // Without wrapping, a frame past the end is dropped, so a sound may be rendered longer than the
  // clip.
  if (i < _samples.size()) _samples[i] += v;
}

void AudioClip::normalize(float peak) {
  float m = 0;
  for (float s : _samples) m = std::max(m, std::fabs(s));
  // A silent or empty clip stays as it is, which also avoids dividing by zero.
  if (m <= 0) return;
  const float k = peak / m;
  for (float& s : _samples) s *= k;
}

void AudioClip::startAtZeroCrossing(std::size_t searchLimit) {
  const std::size_t n = _samples.size();
  for (std::size_t k = 0; k < std::min(searchLimit, n); ++k) {
    // The sample before frame 0 is the last one, as the clip is treated as a loop. For 0.5, -0.2,
    // 0.1 the crossing is at k = 2 and the result is 0.1, 0.5, -0.2. If none is found within the
    // limit, the clip is left unturned.
    const float before = _samples[(k + n - 1) % n];
    if (before < 0 && _samples[k] >= 0) {
      std::rotate(_samples.begin(), _samples.begin() + static_cast<std::ptrdiff_t>(k),
                  _samples.end());
      return;
    }
  }
}

void AudioClip::fadeOut(std::size_t frames) {
  const std::size_t n = _samples.size();
  frames = std::min(frames, n);
  // Counts back from the end, so the final sample gets gain 0. With frames = 4 the last four gains
  // are 0.75, 0.5, 0.25 and 0.
  for (std::size_t i = 0; i < frames; ++i)
    _samples[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(frames);
}

namespace {

void put16(std::ofstream& out, std::uint16_t v) {
  // Low byte first, as WAV requires, whatever the byte order of the host.
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

void AudioClip::saveWav(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(_samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data chunk's header make 36.
  put32(out, 36 + dataBytes);
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  put32(out, 16);
  put16(out, 1); // PCM
  put16(out, 1); // mono
  put32(out, static_cast<std::uint32_t>(_rate));
  put32(out, static_cast<std::uint32_t>(_rate * 2));
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, dataBytes);
  for (float s : _samples) {
    // Clamping keeps a loud sample from wrapping to the opposite sign in 16 bits; the range used
    // is -32767 to 32767.
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace assetgen

namespace assetgen {

float AudioClip::peak() const {
  float m = 0;
  for (float s : _samples) m = std::max(m, std::fabs(s));
  return m;
}

float AudioClip::rms() const {
  if (_samples.empty()) return 0;
  double sum = 0;
  // Summing in double keeps small squares from being lost in a long clip.
  for (float s : _samples) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(_samples.size())));
}

namespace {

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code's low three bits: small differences shrink the next step, large ones enlarge
// it.
constexpr int kImaIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

std::int16_t pcm16(float s) {
  return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
}

// One IMA ADPCM channel: picks each 4-bit code and follows the decoder's own reconstruction, so
// the error never accumulates.
struct ImaEncoder {
  int predictor = 0;
  int index = 0;

  // Each bit tests a halved step, and delta gathers what the decoder will add. From the initial
  // state, sample 10 meets step 7: bit 4 leaves 3, bit 2 leaves 0, so the code is 6, the predictor
  // becomes 10 and the index 6.
  std::uint8_t encode(int sample) {
    const int step = kImaSteps[index];
    int diff = sample - predictor;
    std::uint8_t code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    int delta = step >> 3;
    if (diff >= step) {
      code |= 4;
      diff -= step;
      delta += step;
    }
    if (diff >= step >> 1) {
      code |= 2;
      diff -= step >> 1;
      delta += step >> 1;
    }
    if (diff >= step >> 2) {
      code |= 1;
      delta += step >> 2;
    }
    // Must match the decoder's arithmetic exactly, clamping included, or the two drift apart
    // within a block.
    predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    index = std::clamp(index + kImaIndexShift[code & 7], 0, 88);
    return code;
  }
};

} // namespace

void AudioClip::saveImaAdpcmWav(const std::string& path, int samplesPerBlock) const {
  if (samplesPerBlock < 9 || (samplesPerBlock - 1) % 8 != 0)
    throw std::runtime_error("IMA ADPCM blocks hold 8k + 1 samples");
  const std::size_t perBlock = static_cast<std::size_t>(samplesPerBlock);
  const std::size_t blocks = (_samples.size() + perBlock - 1) / perBlock;
  // Four header bytes hold the first sample, and the others take half a byte each: 505 samples
  // give 4 + 252 = 256 bytes.
  const std::uint32_t blockAlign = 4 + static_cast<std::uint32_t>(samplesPerBlock - 1) / 2;

  std::vector<char> data;
  data.reserve(blocks * blockAlign);
  // One encoder serves all blocks, so the step index carries over while the predictor is set anew
  // in each.
  ImaEncoder enc;
  auto sampleAt = [this](std::size_t i) {
    // Indexes past the end repeat the final sample to fill the last block. An empty clip has no
    // blocks, so this is never called for it.
    return pcm16(_samples[std::min(i, _samples.size() - 1)]);
  };
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b * perBlock;
    // The header carries the block's first sample exactly and the step index so far.
    enc.predictor = sampleAt(first);
    const auto head = static_cast<std::uint16_t>(static_cast<std::int16_t>(enc.predictor));
    data.push_back(static_cast<char>(head & 0xff));
    data.push_back(static_cast<char>(head >> 8));
    data.push_back(static_cast<char>(enc.index));
    data.push_back(0);
    for (std::size_t k = 1; k < perBlock; k += 2) {
      const std::uint8_t lo = enc.encode(sampleAt(first + k));
      const std::uint8_t hi = enc.encode(sampleAt(first + k + 1));
      // The earlier sample goes into the low half of the byte.
      data.push_back(static_cast<char>(lo | (hi << 4)));
    }
  }

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  const auto dataBytes = static_cast<std::uint32_t>(data.size());
  const auto rate = static_cast<std::uint32_t>(_rate);
  out.write("RIFF", 4);
  put32(out, 4 + (8 + 20) + (8 + 4) + (8 + dataBytes));
  out.write("WAVE", 4);
  out.write("fmt ", 4);
  put32(out, 20);
  put16(out, 0x11); // IMA ADPCM
  put16(out, 1);    // mono
  put32(out, rate);
  // The product is formed in 64 bits so it cannot overflow before the division. At 44100 Hz with
  // 256-byte blocks of 505 samples the result is 22355 bytes a second.
  put32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * blockAlign /
                                        static_cast<std::uint32_t>(samplesPerBlock)));
  put16(out, static_cast<std::uint16_t>(blockAlign));
  put16(out, 4); // bits a sample
  put16(out, 2); // extension size
  put16(out, static_cast<std::uint16_t>(samplesPerBlock));
  out.write("fact", 4);
  put32(out, 4);
  // Counts the padding of the last block as well, so it can exceed the clip's own length.
  put32(out, static_cast<std::uint32_t>(blocks * perBlock));
  out.write("data", 4);
  put32(out, dataBytes);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace assetgen

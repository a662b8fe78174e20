#include "AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace assetgen {

AudioClip::AudioClip(int rate, std::size_t frames) : _rate(rate), _samples(frames, 0.0f) {}

void AudioClip::add(std::size_t i, float v, bool wrap) {
  if (wrap)
    i %= _samples.size();
  if (i < _samples.size())
    _samples[i] += v;
}

void AudioClip::normalize(float peak) {
  float m = 0;
  for (float s : _samples)
    m = std::max(m, std::fabs(s));
  if (m <= 0)
    return;
  const float k = peak / m;
  for (float &s : _samples)
    s *= k;
}

void AudioClip::startAtZeroCrossing(std::size_t searchLimit) {
  const std::size_t n = _samples.size();
  for (std::size_t k = 0; k < std::min(searchLimit, n); ++k) {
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
  for (std::size_t i = 0; i < frames; ++i)
    _samples[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(frames);
}

namespace {

void put16(std::ofstream &out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

void put32(std::ofstream &out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

void AudioClip::saveWav(const std::string &path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out)
    throw std::runtime_error("cannot write " + path);
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(_samples.size() * 2);
  out.write("RIFF", 4);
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
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  }
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

} // namespace assetgen

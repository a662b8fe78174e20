#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace assetgen {

// Mono sound being put together in floats, saved as 16-bit PCM WAV.
class AudioClip {
public:
  AudioClip(int rate, std::size_t frames);

  int rate() const { return _rate; }
  std::size_t frames() const { return _samples.size(); }
  const std::vector<float>& samples() const { return _samples; }

  // Adds v at frame i. A looping clip wraps frames past the end around to the start, so a note
  // that rings over the loop point goes on at the beginning and the loop has no seam.
  void add(std::size_t i, float v, bool wrap);
  // Scales so that the loudest sample has magnitude peak.
  void normalize(float peak);
  // Turns the (looping) clip by at most searchLimit frames so that it starts on an upward zero
  // crossing: the first sample is the first one at or above zero, the last one is below zero.
  void startAtZeroCrossing(std::size_t searchLimit);
  // Fades the last frames linearly to silence.
  void fadeOut(std::size_t frames);

  // Loudest sample magnitude and root-mean-square level, both as linear values (1 = full scale).
  float peak() const;
  float rms() const;

  // Writes RIFF/WAVE, PCM 16-bit mono; throws std::runtime_error on failure.
  void saveWav(const std::string& path) const;
  // Writes RIFF/WAVE, IMA ADPCM mono (4 bits a sample, a quarter of the PCM size), for long
  // music. samplesPerBlock is 8k + 1; a clip whose length it divides decodes to exactly its own
  // length (a shorter clip's last block repeats the final sample up to the block's end). Throws
  // std::runtime_error on failure.
  void saveImaAdpcmWav(const std::string& path, int samplesPerBlock) const;

private:
  int _rate;
  std::vector<float> _samples;
};

} // namespace assetgen

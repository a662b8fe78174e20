#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// Sound data ready for the mixer: interleaved 32-bit float samples, mono or stereo. Immutable once
// made, so the audio thread can read it while the game holds it.
class AudioClip {
public:
  // Reads a WAV file and converts it to float at its own rate (the mixer resamples as it plays);
  // more than two channels are mixed down to stereo. Throws std::runtime_error when the file
  // cannot be read as WAV.
  static std::shared_ptr<AudioClip> Load(const std::string& path);
  // A clip from samples in memory (generated tones, for instance), at any rate; the mixer
  // resamples. Throws std::invalid_argument on a bad layout.
  static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> interleaved,
                                           int channels, int frequency);

  const std::string& name() const { return name_; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  // Length in sample frames (one sample per channel each).
  int samples() const { return static_cast<int>(data_.size()) / channels_; }
  // Length in seconds.
  float length() const { return static_cast<float>(samples()) / static_cast<float>(frequency_); }
  const std::vector<float>& data() const { return data_; }
  // The loudest sample magnitude in the stretch of the clip around `frame` (blocks of
  // kLevelBlockFrames); 0 past the end. The mixer reads it to find the quietest voice.
  float levelAt(double frame) const;
  static constexpr int kLevelBlockFrames = 512;

  AudioClip(std::string name, std::vector<float> interleaved, int channels, int frequency);

private:
  std::string name_;
  std::vector<float> data_;
  std::vector<float> blockPeaks_;
  int channels_;
  int frequency_;
};

} // namespace platform

#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/ImaAdpcmWav.h"

namespace platform {

// Sound data ready for the mixer: interleaved 32-bit float samples, mono or stereo, or mono IMA
// ADPCM blocks that the mixer decodes one at a time as it plays them (the long music: 6 MB as
// float, 0.8 MB as blocks, and nothing to decode at start-up). Immutable once made, so the audio
// thread can read it while the game holds it; a clip read on demand reads its samples once, on
// whichever thread first wants them, and they do not change after.
class AudioClip {
public:
  // Reads a WAV file: IMA ADPCM is kept as its blocks, anything else converted to float at its own
  // rate (the mixer resamples as it plays); more than two channels are mixed down to stereo.
  // Throws std::runtime_error when the file cannot be read as WAV.
  static std::shared_ptr<AudioClip> Load(const std::string& path);
  // Whether clips loaded from now on read their samples only when first wanted, for a run that
  // nobody hears (off at first). Load still reads the format and the length, and throws as above
  // for a file that cannot be opened or is not a WAV; a clip whose samples then turn out unreadable
  // logs why, once, and plays as silence of its length.
  static void SetReadOnDemand(bool on);
  // A clip from samples in memory (generated tones, for instance), at any rate; the mixer
  // resamples. Throws std::invalid_argument on a bad layout.
  static std::shared_ptr<AudioClip> Create(std::string name, std::vector<float> interleaved,
                                           int channels, int frequency);

  const std::string& name() const { return name_; }
  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  // Length in sample frames (one sample per channel each).
  int samples() const { return samples_; }
  // Length in seconds.
  float length() const { return static_cast<float>(samples()) / static_cast<float>(frequency_); }
  // True for a clip kept as IMA ADPCM blocks.
  bool encoded() const { return encoded_; }
  // The samples of a clip kept as float. Throws std::logic_error for an encoded one (Decoded()).
  const std::vector<float>& data() const;
  // Every sample as float: a copy of data(), or the blocks decoded.
  std::vector<float> Decoded() const;
  // The blocks of an encoded clip; null for one kept as float.
  const ImaAdpcmWav::Blocks* blocks() const;
  // The samples in each block of an encoded clip, known without reading them; 0 for one kept as
  // float.
  size_t samplesPerBlock() const { return samplesPerBlock_; }
  // The loudest sample magnitude in the stretch of the clip around `frame` (blocks of
  // kLevelBlockFrames); 0 past the end. The mixer reads it to find the quietest voice.
  float levelAt(double frame) const;
  static constexpr int kLevelBlockFrames = 512;

  AudioClip(std::string name, std::vector<float> interleaved, int channels, int frequency);
  // A mono clip kept as its IMA ADPCM blocks.
  AudioClip(std::string name, ImaAdpcmWav::Blocks blocks);

private:
  // A clip read on demand from `path`, of the layout its header gave.
  AudioClip(std::string name, std::string path, int channels, int frequency, size_t samples,
            std::unique_ptr<const ImaAdpcmWav::Blocks> layout);
  static std::shared_ptr<AudioClip> LoadNow(const std::string& path);
  // Reads the samples of a clip read on demand, once; nothing for the others.
  void ReadSamples() const;
  void FindPeaks() const;

  std::string name_;
  std::string path_; // of a clip read on demand; empty for one whose samples came with it
  mutable std::once_flag samplesRead_;
  mutable std::vector<float> data_;
  // The blocks; for an encoded clip read on demand, until then its layout without the bytes.
  mutable std::unique_ptr<const ImaAdpcmWav::Blocks> blocks_;
  int samples_ = 0;
  bool encoded_ = false;
  size_t samplesPerBlock_ = 0;
  // Found on the first levelAt: an encoded clip is decoded for it only if it is ever asked.
  mutable std::once_flag peaksFound_;
  mutable std::vector<float> blockPeaks_;
  int channels_;
  int frequency_;
};

} // namespace platform

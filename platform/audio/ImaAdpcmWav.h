#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// A fast reader for mono IMA ADPCM WAV files (the long music): SDL's own decoder takes tens of
// milliseconds for a minute of sound at start-up, this one a few. Each block of such a file
// starts afresh from its header, so any block decodes on its own: a clip can keep the blocks and
// decode only the one being played.
class ImaAdpcmWav {
public:
  struct Decoded {
    std::vector<float> samples;
    int rate = 0;
  };

  // The sound of a file as its blocks: a quarter of the size of the same sound as 16-bit samples.
  struct Blocks {
    // The blocks, the last one possibly cut short, at `first` within `storage`: a file read whole
    // is kept as read, its header and all, rather than copied.
    std::unique_ptr<uint8_t[]> storage;
    const uint8_t* first = nullptr;
    size_t blockAlign = 0;      // bytes a block
    size_t samplesPerBlock = 0; // of a whole block
    size_t samples = 0;         // in all
    int rate = 0;
    // Where the blocks lie in the file, and how many bytes they take.
    size_t dataOffset = 0;
    size_t dataBytes = 0;

    size_t blockCount() const { return (samples + samplesPerBlock - 1) / samplesPerBlock; }
    // The samples block `block` holds: samplesPerBlock but for a last block cut short.
    size_t SamplesIn(size_t block) const;
    // Decodes block `block` into `out` (SamplesIn(block) samples). Never fails: Read checked
    // every block.
    void DecodeBlock(size_t block, float* out) const;
    // A block's first sample, which its header holds as it is.
    float FirstSample(size_t block) const;
  };

  // True, with `out` filled, when `file` is a RIFF/WAVE file of mono 4-bit IMA ADPCM; false when
  // it is something else (to be read another way). Throws std::runtime_error when it says it is
  // such a file but its format or any block's header is damaged. A last block cut short gives the
  // samples it holds; a data chunk longer than the file is read as far as the file goes.
  static bool Read(const uint8_t* file, size_t size, Blocks& out);
  // The same for a file read into `file`, which `out` then keeps (when true is returned).
  static bool Read(std::unique_ptr<uint8_t[]>& file, size_t size, Blocks& out);
  // What the start of such a file says, its blocks unread and unchecked: `head` holds its first
  // `headSize` bytes, of `size`. True, with `out` describing the blocks but holding none, when it
  // is mono IMA ADPCM and the format and the data chunk's header lie within the head; false when
  // it is something else or they lie beyond. Throws as Read does for a damaged format.
  static bool ReadLayout(const uint8_t* head, size_t headSize, size_t size, Blocks& out);
  // Read, and every block decoded.
  static bool Decode(const uint8_t* file, size_t size, Decoded& out);
};

} // namespace platform

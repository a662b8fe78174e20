#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// A fast reader for mono IMA ADPCM WAV files (the long music): SDL's own decoder takes tens of
// milliseconds for a minute of sound at start-up, this one a few.
class ImaAdpcmWav {
public:
  struct Decoded {
    std::vector<float> samples;
    int rate = 0;
  };
  // True, with `out` filled, when `file` is a RIFF/WAVE file of mono 4-bit IMA ADPCM; false when
  // it is something else (to be read another way). Throws std::runtime_error when it says it is
  // such a file but its format or blocks are damaged. A last block cut short gives the samples it
  // holds; a data chunk longer than the file is read as far as the file goes.
  static bool Decode(const uint8_t* file, size_t size, Decoded& out);
};

} // namespace platform

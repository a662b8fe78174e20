// Feeds arbitrary bytes to the IMA ADPCM WAV reader. It must say the bytes are not such a file,
// decode them, or refuse with its own std::runtime_error; any other exception, a crash, a read
// out of bounds, a hang or a leak is a finding. The blocks a clip keeps to decode as it plays must
// hold the same samples, each block's first one in its header, and the layout told by the file's
// start alone must be theirs.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "platform/audio/ImaAdpcmWav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ImaAdpcmWav::Decoded out;
  try {
    if (platform::ImaAdpcmWav::Decode(data, size, out)) {
      if (out.rate <= 0) std::abort();
      for (float s : out.samples)
        if (!(s >= -1.0f && s < 1.0f)) std::abort();
      platform::ImaAdpcmWav::Blocks blocks;
      if (!platform::ImaAdpcmWav::Read(data, size, blocks) || blocks.samples != out.samples.size())
        std::abort();
      for (size_t b = 0; b < blocks.blockCount(); ++b)
        if (blocks.FirstSample(b) != out.samples[b * blocks.samplesPerBlock]) std::abort();
      // What the file's start tells, when it tells, is what the whole file gives.
      for (size_t head : {size_t{44}, size_t{512}, size}) {
        platform::ImaAdpcmWav::Blocks layout;
        if (platform::ImaAdpcmWav::ReadLayout(data, head, size, layout) &&
            (layout.samples != blocks.samples || layout.rate != blocks.rate ||
             layout.samplesPerBlock != blocks.samplesPerBlock ||
             layout.dataOffset != blocks.dataOffset || layout.dataBytes != blocks.dataBytes))
          std::abort();
      }
    }
  } catch (const std::runtime_error& e) {
    if (!std::string_view(e.what()).starts_with("Damaged IMA ADPCM WAV: ")) std::abort();
  }
  return 0;
}

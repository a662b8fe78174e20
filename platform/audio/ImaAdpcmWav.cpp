/*
 * Walks the chunks of a RIFF/WAVE file to find its mono 4-bit IMA ADPCM blocks, then expands them
 * to floats a block at a time. Both Read functions and ReadLayout go through FindLayout, which
 * tells a foreign file (false) from a damaged one (a throw), and differ in what they keep: a copy
 * of the blocks, the caller's whole buffer, or only the numbers. Decoding does no checks of its
 * own, so it relies on a successful Read having filled the Blocks first.
 */
#include "platform/audio/ImaAdpcmWav.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

constexpr int kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code's low three bits: small changes shrink the step slowly, large ones grow it
// fast.
constexpr int kIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr uint16_t kImaAdpcm = 0x11;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

[[noreturn]] void Damaged(const char* what) {
  throw std::runtime_error(std::string("Damaged IMA ADPCM WAV: ") + what);
}

// Decodes one block of `count` samples (header sample included) into `out`; its step index was
// checked when the file was read.
void DecodeOne(const uint8_t* block, size_t count, float* out) {
  int predictor = static_cast<int16_t>(U16(block));
  int index = block[2];
  out[0] = static_cast<float>(predictor) * (1.0f / 32768.0f);
  auto next = [&](int code) {
    const int step = kSteps[index];
    // Each shift truncates on its own, so folding them into one multiplication would change the
    // sound. With step 7 and code 7 the delta is 0 + 7 + 3 + 1 = 11, and the index moves from 0 to
    // 8, where the step is 16.
    int delta = step >> 3;
    if (code & 4) delta += step;
    if (code & 2) delta += step >> 1;
    if (code & 1) delta += step >> 2;
    predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    index = std::clamp(index + kIndexShift[code & 7], 0, 88);
    return static_cast<float>(predictor) * (1.0f / 32768.0f);
  };
  // Two samples a byte, the low nibble first.
  const uint8_t* nibbles = block + 4;
  // The header gives the first sample, so count must be at least 1 or this wraps around.
  const size_t pairs = (count - 1) / 2;
  for (size_t k = 0; k < pairs; ++k) {
    out[1 + 2 * k] = next(nibbles[k] & 0x0f);
    out[2 + 2 * k] = next(nibbles[k] >> 4);
  }
  if ((count - 1) % 2 == 1) out[count - 1] = next(nibbles[pairs] & 0x0f);
}

} // namespace

namespace {

// Where the blocks of a mono IMA ADPCM file lie in it, and what they hold.
struct Layout {
  // Points into the caller's bytes; with a partial head it may lie past them and then serves only
  // to compute an offset.
  const uint8_t* data = nullptr;
  size_t kept = 0;
  size_t blockAlign = 0;
  size_t samplesPerBlock = 0;
  size_t samples = 0;
  int rate = 0;
};

// Of a file `size` bytes long whose first `head` bytes are at `file`: when `head` falls short of
// `size`, the layout is found from the chunks' headers in it (the blocks not checked) or, when
// they lie beyond it, not found.
bool FindLayout(const uint8_t* file, size_t head, size_t size, Layout& out) {
  if (head < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "WAVE", 4) != 0)
    return false;
  const uint8_t* fmt = nullptr;
  size_t fmtSize = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  for (size_t at = 12; at + 8 <= size && !(fmt && data);) {
    if (at + 8 > head) return false;
    const uint32_t chunk = U32(file + at + 4);
    const size_t body = at + 8;
    const size_t available = std::min<size_t>(chunk, size - body);
    if (std::memcmp(file + at, "fmt ", 4) == 0 && !fmt) {
      fmt = file + body;
      fmtSize = available;
    } else if (std::memcmp(file + at, "data", 4) == 0 && !data) {
      data = file + body;
      dataSize = available;
    }
    // A chunk running past the end of the file is the last one; stopping here also keeps the next
    // offset within bounds.
    if (chunk > size - body) break;
    // Chunks are padded to an even length: one of 5 bytes takes up 6.
    at = body + chunk + (chunk & 1);
  }
  if (!fmt || fmtSize < 16) return false;
  // The fields read below reach up to byte 20 of the chunk, so they must lie within the head.
  if (static_cast<size_t>(fmt - file) + std::min<size_t>(fmtSize, 20) > head) return false;
  const uint16_t tag = U16(fmt);
  const uint16_t channels = U16(fmt + 2);
  // Up to here a mismatch means another kind of file; from here on a fault throws.
  if (tag != kImaAdpcm || channels != 1) return false;
  const uint32_t rate = U32(fmt + 4);
  const uint16_t blockAlign = U16(fmt + 12);
  const uint16_t bits = U16(fmt + 14);
  if (bits != 4) Damaged("not 4 bits a sample");
  if (rate == 0 || rate > 384000) Damaged("bad sample rate");
  if (blockAlign < 5) Damaged("block too small");
  // Four header bytes hold one sample and each further byte two: a 36-byte block gives 65.
  const size_t perBlock = static_cast<size_t>(blockAlign - 4) * 2 + 1;
  if (fmtSize >= 20 && U16(fmt + 16) >= 2 && U16(fmt + 18) != perBlock)
    Damaged("samples per block do not fit the block size");
  if (!data) Damaged("no data chunk");

  const size_t whole = dataSize / blockAlign;
  const size_t tail = dataSize % blockAlign;
  // A cut block counts only if its header is complete: 10 bytes left give 13 samples, 3 give none.
  const size_t tailSamples = tail >= 4 ? 1 + (tail - 4) * 2 : 0;
  const size_t kept = whole * blockAlign + (tailSamples > 0 ? tail : 0);
  // DecodeOne looks up its first step with this byte unclamped, so a value above 88 would read
  // past kSteps.
  if (head == size)
    for (size_t at = 0; at < kept; at += blockAlign)
      if (data[at + 2] > 88) Damaged("step index out of range");
  out.data = data;
  out.kept = kept;
  out.blockAlign = blockAlign;
  out.samplesPerBlock = perBlock;
  out.samples = whole * perBlock + tailSamples;
  out.rate = static_cast<int>(rate);
  return true;
}

void Describe(const Layout& layout, const uint8_t* file, ImaAdpcmWav::Blocks& out) {
  out.dataOffset = static_cast<size_t>(layout.data - file);
  out.dataBytes = layout.kept;
  out.blockAlign = layout.blockAlign;
  out.samplesPerBlock = layout.samplesPerBlock;
  out.samples = layout.samples;
  out.rate = layout.rate;
}

} // namespace

bool ImaAdpcmWav::Read(const uint8_t* file, size_t size, Blocks& out) {
  Layout layout;
  if (!FindLayout(file, size, size, layout)) return false;
  out.storage.reset(new uint8_t[std::max<size_t>(layout.kept, 1)]); // overwritten below
  if (layout.kept > 0) std::memcpy(out.storage.get(), layout.data, layout.kept);
  out.first = out.storage.get();
  Describe(layout, file, out);
  return true;
}

bool ImaAdpcmWav::Read(std::unique_ptr<uint8_t[]>& file, size_t size, Blocks& out) {
  Layout layout;
  if (!FindLayout(file.get(), size, size, layout)) return false;
  // Must come before the move, which empties `file`. The buffer itself stays where it is, so
  // `first` remains valid; on false or a throw the caller still owns it.
  Describe(layout, file.get(), out);
  out.first = layout.data;
  out.storage = std::move(file);
  return true;
}

bool ImaAdpcmWav::ReadLayout(const uint8_t* head, size_t headSize, size_t size, Blocks& out) {
  Layout layout;
  if (!FindLayout(head, std::min(headSize, size), size, layout)) return false;
  Describe(layout, head, out);
  return true;
}

size_t ImaAdpcmWav::Blocks::SamplesIn(size_t block) const {
  // Needs block < blockCount(), or the subtraction wraps. With 100 samples at 65 a block, block 1
  // holds 35.
  return std::min(samplesPerBlock, samples - block * samplesPerBlock);
}

void ImaAdpcmWav::Blocks::DecodeBlock(size_t block, float* out) const {
  DecodeOne(first + block * blockAlign, SamplesIn(block), out);
}

float ImaAdpcmWav::Blocks::FirstSample(size_t block) const {
  return static_cast<float>(static_cast<int16_t>(U16(first + block * blockAlign))) *
         (1.0f / 32768.0f);
}

bool ImaAdpcmWav::Decode(const uint8_t* file, size_t size, Decoded& out) {
  Blocks blocks;
  if (!Read(file, size, blocks)) return false;
  out.rate = blocks.rate;
  out.samples.resize(blocks.samples);
  // Only the last block can be short, so every block starts at a multiple of samplesPerBlock; an
  // empty data chunk gives no blocks and no samples.
  for (size_t b = 0; b < blocks.blockCount(); ++b)
    blocks.DecodeBlock(b, out.samples.data() + b * blocks.samplesPerBlock);
  return true;
}

} // namespace platform

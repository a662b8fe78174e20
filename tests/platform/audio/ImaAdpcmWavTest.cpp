/*
 * Checks the reading of IMA ADPCM WAV files, using the game's music as the sample. SDL's own
 * decoder supplies the reference samples, and cut or damaged copies of the same file, made by
 * patching bytes at offsets found with ChunkBody, cover the failure paths. A clip loaded this way
 * stays encoded, so a further test plays it beside a float copy in two separate engines and
 * requires identical output. The last test covers input that the decoder has to decline.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioModule.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ImaAdpcmWav.h"
#include "platform/engine/Engine.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

const std::string kMusic = std::string(FRUITMERGE_ASSETS_DIR) + "/Audio/Background.wav";

std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Starts at 12, past RIFF, the size and WAVE, and hops from header to header. A chunk of odd size
// is followed by a pad byte: a 5-byte body moves on by 8 + 5 + 1 = 14. Returns the offset of the
// body, and throws when the id is not found.
size_t ChunkBody(const std::vector<uint8_t>& file, const char* id) {
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size =
        file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | file[at + 7] << 24;
    if (std::memcmp(&file[at], id, 4) == 0) return at + 8;
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error(std::string("no chunk ") + id);
}

TEST(ImaAdpcmWavTest, TheMusicDecodesSampleForSampleAsSdlDecodesIt) {
  auto clip = AudioClip::Load(kMusic);
  SDL_AudioSpec decoded;
  Uint8* pcm = nullptr;
  Uint32 bytes = 0;
  ASSERT_NE(SDL_LoadWAV(kMusic.c_str(), &decoded, &pcm, &bytes), nullptr) << SDL_GetError();
  std::vector<int16_t> reference(bytes / 2);
  // Copied and released here because a failing ASSERT below returns from the test and would leak
  // the buffer.
  std::memcpy(reference.data(), pcm, reference.size() * 2);
  SDL_FreeWAV(pcm);
  ASSERT_EQ(decoded.format, AUDIO_S16SYS);
  EXPECT_EQ(clip->frequency(), decoded.freq);
  EXPECT_EQ(clip->channels(), 1);
  ASSERT_EQ(size_t(clip->samples()), reference.size());
  EXPECT_TRUE(clip->encoded());
  const std::vector<float> samples = clip->Decoded();
  size_t differing = 0;
  // Dividing a 16-bit value by a power of two is exact in float, so the comparison needs no
  // tolerance.
  for (size_t i = 0; i < reference.size(); ++i)
    if (samples[i] != float(reference[i]) / 32768.0f) ++differing;
  EXPECT_EQ(differing, 0u);
}

TEST(ImaAdpcmWavTest, AFileCutShortGivesTheSamplesItHolds) {
  const auto whole = Read(kMusic);
  const size_t data = ChunkBody(whole, "data");
  const size_t blockAlign =
      whole[ChunkBody(whole, "fmt ") + 12] | whole[ChunkBody(whole, "fmt ") + 13] << 8;
  // The 4-byte block header carries one full sample and each later byte two 4-bit codes: a
  // 256-byte block would give 252 * 2 + 1 = 505 samples.
  const size_t perBlock = (blockAlign - 4) * 2 + 1;
  auto full = AudioClip::Load(kMusic);
  testsupport::TempDir dir;
  // Two whole blocks, then the header and ten bytes of the third.
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(data + 2 * blockAlign + 14));
  // The chunk sizes in the header still promise the full length, so the loader has to go by the
  // bytes present. The last 14 bytes are a block header, worth 1 sample, and 10 bytes of codes,
  // worth 20.
  Write((dir.path() / "cut.wav").string(), cut);
  auto clip = AudioClip::Load((dir.path() / "cut.wav").string());
  ASSERT_EQ(size_t(clip->samples()), 2 * perBlock + 1 + 20);
  const std::vector<float> samples = clip->Decoded(), fullSamples = full->Decoded();
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), fullSamples.begin()));
}

TEST(ImaAdpcmWavTest, DamagedFormatsAndBlocksAreRefused) {
  const auto whole = Read(kMusic);
  const size_t fmt = ChunkBody(whole, "fmt ");
  const size_t data = ChunkBody(whole, "data");
  // One byte to overwrite in a fresh copy of the file. Step indexes run from 0 to 88, so 89 is the
  // first bad one.
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Damage cases[] = {
      {"step index past the table", data + 2, 89},
      {"samples per block that do not fit the block", fmt + 18, 0x10},
      {"a block too small for its header", fmt + 12, 3},
      {"8 bits a sample", fmt + 14, 8},
  };
  testsupport::TempDir dir;
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    auto bytes = whole;
    bytes[d.at] = d.value;
    // The block size takes two bytes; with the high one left as it was, the size could still be
    // large.
    if (d.at == fmt + 12) bytes[d.at + 1] = 0;
    const std::string path = (dir.path() / "damaged.wav").string();
    Write(path, bytes);
    EXPECT_THROW(AudioClip::Load(path), std::runtime_error);
  }
}

// The music stays as its blocks and is decoded by the mixer a block at a time: what it plays, at
// any pitch and across the loop's seam, is what the same samples kept as float play.
TEST(ImaAdpcmWavTest, TheMusicKeptEncodedMixesAsItsDecodedSamples) {
  auto encoded = AudioClip::Load(kMusic);
  ASSERT_TRUE(encoded->encoded());
  // An encoded clip has no float array to hand out; Decoded and levelAt work on it instead.
  EXPECT_THROW(encoded->data(), std::logic_error);
  auto plain = AudioClip::Create("plain", encoded->Decoded(), 1, encoded->frequency());
  ASSERT_EQ(plain->samples(), encoded->samples());
  // Neighbouring frames, a position between two samples, the last frame and one far past the end.
  for (double frame : {0.0, 511.0, 512.0, 100000.5, double(plain->samples() - 1), 1e9})
    EXPECT_EQ(encoded->levelAt(frame), plain->levelAt(frame)) << frame;

  // Each player has its own engine, so the two mixes stay apart. engine comes first because the
  // other two members are initialised from it.
  struct Player {
    Engine engine;
    AudioModule& audio = engine.AddModule<AudioModule>(true);
    AudioSource& source = engine.CreateObject("music").AddComponent<AudioSource>();
  };
  const float pitches[] = {1.0f, 1.37f, 0.5f, 3.0f};
  for (float pitch : pitches) {
    SCOPED_TRACE(pitch);
    Player a, b;
    for (auto [player, clip] : {std::pair{&a, encoded}, std::pair{&b, plain}}) {
      player->source.clip = clip;
      player->source.loop = true;
      player->source.pitch = pitch;
      player->source.Play();
    }
    // Past the first loop's end at every pitch, in buffers of a sound device's size.
    const int frames = 1024;
    // The first pass takes length / pitch seconds; 40 more buffers, 40960 output frames, carry the
    // head over the seam.
    const int buffers = int(encoded->length() / pitch * AudioModule::kSampleRate / frames) + 40;
    std::vector<float> outA(frames * AudioModule::kChannels), outB(outA.size());
    int differing = 0;
    for (int k = 0; k < buffers; ++k) {
      a.audio.RenderOffline(outA.data(), frames);
      b.audio.RenderOffline(outB.data(), frames);
      if (outA != outB) ++differing;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(a.source.time(), b.source.time());
    EXPECT_LT(a.source.time(), 5.0f); // it went round
  }
}

TEST(ImaAdpcmWavTest, OtherFilesAreLeftToTheGeneralReader) {
  const uint8_t pcmHeader[] = {'R',  'I',  'F', 'F', 36,   0,    0, 0, 'W', 'A', 'V', 'E',
                               'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                               0x44, 0xac, 0,   0,   0x88, 0x58, 1, 0, 2,   0,   16,  0};
  ImaAdpcmWav::Decoded out;
  // The format tag in this header is 1, plain PCM. Decode answers false for input that is not its
  // kind, unlike damaged ADPCM files, which make Load throw.
  EXPECT_FALSE(ImaAdpcmWav::Decode(pcmHeader, sizeof pcmHeader, out));
  const uint8_t junk[] = "not a wave file at all";
  EXPECT_FALSE(ImaAdpcmWav::Decode(junk, sizeof junk, out));
}

} // namespace

/*
 * Checks that AudioClip turns sound files and raw float samples into clips with the right name,
 * rate, length and level. The WAV files are written byte by byte into a temporary directory by
 * WriteWav, on top of Put16 and Put32, then read back through AudioClip::Load. Clips made from
 * memory go through AudioClip::Create, and bad input to either entry point has to throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// WAV fields are little-endian, so the low byte goes first whatever the host's byte order: 0x1234
// is written as 34 12.
void Put16(std::ofstream& f, uint16_t v) { f.put(char(v & 0xff)).put(char(v >> 8)); }
void Put32(std::ofstream& f, uint32_t v) {
  Put16(f, uint16_t(v & 0xffff));
  Put16(f, uint16_t(v >> 16));
}

// A 16-bit PCM WAV whose every channel holds `value` (as a fraction of full scale).
void WriteWav(const std::string& path, int channels, int rate, int frames, float value) {
  std::ofstream f(path, std::ios::binary);
  uint32_t dataBytes = uint32_t(frames * channels * 2);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36.
  Put32(f, 36 + dataBytes);
  f.write("WAVEfmt ", 8);
  Put32(f, 16);
  Put16(f, 1); // PCM
  Put16(f, uint16_t(channels));
  Put32(f, uint32_t(rate));
  Put32(f, uint32_t(rate * channels * 2));
  Put16(f, uint16_t(channels * 2));
  Put16(f, 16);
  f.write("data", 4);
  Put32(f, dataBytes);
  auto sample = int16_t(std::lround(value * 32767));
  for (int i = 0; i < frames * channels; ++i) Put16(f, uint16_t(sample));
}

struct WavCase {
  int channels;
  int rate;
  // Expected channel count after loading; the four-channel case comes out as 2.
  int clipChannels;
};

class AudioClipLoadTest : public ::testing::TestWithParam<WavCase> {};

TEST_P(AudioClipLoadTest, ConvertsToFloatKeepingItsRateAndLength) {
  const WavCase c = GetParam();
  testsupport::TempDir dir;
  std::string path = (dir.path() / "tone.wav").string();
  WriteWav(path, c.channels, c.rate, c.rate / 2, 0.5f);

  auto clip = AudioClip::Load(path);
  EXPECT_EQ(clip->name(), "tone");
  EXPECT_EQ(clip->frequency(), c.rate);
  EXPECT_EQ(clip->channels(), c.clipChannels);
  EXPECT_NEAR(clip->length(), 0.5f, 0.002f);
  ASSERT_GT(clip->samples(), 100);
  // The level survives the conversion.
  float mid = clip->data()[size_t(clip->samples() / 2) * size_t(clip->channels())];
  EXPECT_NEAR(mid, 0.5f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AudioClipLoadTest,
                         ::testing::Values(WavCase{1, 48000, 1}, WavCase{1, 22050, 1},
                                           WavCase{2, 44100, 2}, WavCase{4, 48000, 2}));

TEST(AudioClipTest, LoadRefusesMissingAndMalformedFiles) {
  testsupport::TempDir dir;
  EXPECT_THROW(AudioClip::Load((dir.path() / "absent.wav").string()), std::runtime_error);
  std::string junk = (dir.path() / "junk.wav").string();
  std::ofstream(junk) << "this is not a wave file";
  EXPECT_THROW(AudioClip::Load(junk), std::runtime_error);
}

TEST(AudioClipTest, CreateChecksTheLayout) {
  auto clip = AudioClip::Create("beep", std::vector<float>(2000, 0.1f), 2, 8000);
  EXPECT_EQ(clip->samples(), 1000);
  EXPECT_FLOAT_EQ(clip->length(), 0.125f);
  // 9 samples divide evenly by 3, so it is the channel count itself that is refused. The next call
  // has 3 samples for 2 channels, which leaves half a frame, and the last has a rate of zero.
  EXPECT_THROW(AudioClip::Create("x", std::vector<float>(9, 0), 3, 8000), std::invalid_argument);
  EXPECT_THROW(AudioClip::Create("x", std::vector<float>(3, 0), 2, 8000), std::invalid_argument);
  EXPECT_THROW(AudioClip::Create("x", std::vector<float>(4, 0), 1, 0), std::invalid_argument);
}

} // namespace

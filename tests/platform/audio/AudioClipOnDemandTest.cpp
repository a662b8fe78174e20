// Clips that read their samples only when first wanted (a headless run's): the same clip as one
// read at once, its format and length known at load, and a file whose samples cannot be read by
// then plays as silence with an error in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

const fs::path kAudio = fs::path(FRUITMERGE_ASSETS_DIR) / "Audio";

std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v & 0xff));
  b.push_back(uint8_t(v >> 8 & 0xff));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// A 16-bit PCM WAV of a rising ramp, with a LIST chunk before its samples as editors write.
std::vector<uint8_t> PcmWav(int channels, int rate, int frames) {
  std::vector<uint8_t> b;
  const uint32_t data = uint32_t(frames * channels * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, 4 + 24 + 12 + 8 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, uint32_t(channels));
  Put32(b, uint32_t(rate));
  Put32(b, uint32_t(rate * channels * 2));
  Put16(b, uint32_t(channels * 2));
  Put16(b, 16);
  b.insert(b.end(), {'L', 'I', 'S', 'T'});
  Put32(b, 4);
  b.insert(b.end(), {'I', 'N', 'F', 'O'});
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, data);
  for (int i = 0; i < frames * channels; ++i) Put16(b, uint32_t(uint16_t(int16_t(i * 7 - 9000))));
  return b;
}

class AudioClipOnDemandTest : public ::testing::Test {
protected:
  void SetUp() override { AudioClip::SetReadOnDemand(true); }
  void TearDown() override { AudioClip::SetReadOnDemand(false); }
  testsupport::TempDir dir;
  testsupport::LogCapture log;
};

struct Sample {
  const char* what;
  std::vector<uint8_t> bytes;
};

std::vector<Sample> Samples() {
  return {{"the music, IMA ADPCM", Read(kAudio / "Background.wav")},
          {"a packaged effect, PCM", Read(kAudio / "maxUpgradeFruit.wav")},
          {"mono PCM after a LIST chunk", PcmWav(1, 22050, 3001)},
          {"stereo PCM after a LIST chunk", PcmWav(2, 48000, 2500)},
          {"four channels, mixed down", PcmWav(4, 8000, 800)}};
}

TEST_F(AudioClipOnDemandTest, AClipReadOnDemandIsTheClipReadAtOnce) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.what);
    const fs::path path = dir.path() / "clip.wav";
    Write(path, s.bytes);
    AudioClip::SetReadOnDemand(false);
    auto atOnce = AudioClip::Load(path.string());
    AudioClip::SetReadOnDemand(true);
    auto onDemand = AudioClip::Load(path.string());
    EXPECT_EQ(onDemand->name(), "clip");
    EXPECT_EQ(onDemand->encoded(), atOnce->encoded());
    EXPECT_EQ(onDemand->channels(), atOnce->channels());
    EXPECT_EQ(onDemand->frequency(), atOnce->frequency());
    EXPECT_EQ(onDemand->samples(), atOnce->samples());
    EXPECT_EQ(onDemand->samplesPerBlock(), atOnce->samplesPerBlock());
    EXPECT_EQ(onDemand->Decoded(), atOnce->Decoded());
    for (double frame : {0.0, 600.0, double(atOnce->samples() - 1)})
      EXPECT_EQ(onDemand->levelAt(frame), atOnce->levelAt(frame)) << frame;
  }
  EXPECT_TRUE(log.lines().empty());
}

// The samples of a clip whose length its header tells are read when wanted: a file gone or
// damaged by then is logged and plays as silence of the clip's length. A file whose header does
// not tell (more than two channels) is read at load.
TEST_F(AudioClipOnDemandTest, SamplesUnreadableWhenWantedPlayAsSilenceOfTheClipsLength) {
  std::vector<uint8_t> damaged = Read(kAudio / "Background.wav");
  const size_t firstBlock =
      size_t(std::search(damaged.begin(), damaged.end(), "data", "data" + 4) - damaged.begin()) + 8;
  damaged[firstBlock + 2] = 89;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool removed; // the file is gone when the samples are wanted
    const char* logged;
  };
  const Case cases[] = {
      {"the music, removed", Read(kAudio / "Background.wav"), true, "cannot open it"},
      {"PCM, removed", PcmWav(2, 44100, 1000), true, "cannot open it"},
      {"the music, a block's step index out of range", damaged, false,
       "Damaged IMA ADPCM WAV: step index out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    const fs::path path = dir.path() / "late.wav";
    Write(path, c.bytes);
    auto clip = AudioClip::Load(path.string());
    ASSERT_GT(clip->samples(), 0);
    if (c.removed) fs::remove(path);
    const std::vector<float> samples = clip->Decoded();
    EXPECT_EQ(samples.size(), size_t(clip->samples()) * size_t(clip->channels()));
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0; }));
    EXPECT_EQ(clip->levelAt(10), 0.0f);
    ASSERT_EQ(log.lines().size(), 1u) << "logged once";
    EXPECT_EQ(log.lines()[0].type, LogType::Error);
    EXPECT_TRUE(log.Contains("late.wav': " + std::string(c.logged))) << log.lines()[0].text;
  }

  Write(dir.path() / "four.wav", PcmWav(4, 8000, 800));
  auto four = AudioClip::Load((dir.path() / "four.wav").string());
  fs::remove(dir.path() / "four.wav");
  const std::vector<float> mixed = four->Decoded();
  EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), [](float v) { return v != 0; }));
}

// What Load tells of a file it can tell at once it still tells at once.
TEST_F(AudioClipOnDemandTest, MissingFilesAndDamagedFormatsStillThrowAtLoad) {
  std::vector<uint8_t> eightBits = Read(kAudio / "Background.wav");
  const size_t fmt = size_t(std::search(eightBits.begin(), eightBits.end(), "fmt ", "fmt " + 4) -
                            eightBits.begin()) +
                     8;
  eightBits[fmt + 14] = 8;
  Write(dir.path() / "eight.wav", eightBits);
  std::ofstream(dir.path() / "junk.wav") << "this is not a wave file";
  for (const char* name : {"absent.wav", "eight.wav", "junk.wav"})
    EXPECT_THROW(AudioClip::Load((dir.path() / name).string()), std::runtime_error) << name;
}

} // namespace

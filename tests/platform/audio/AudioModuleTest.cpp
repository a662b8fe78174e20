/*
 * Plays short generated clips and measures the samples that come out, to pin down play time, gain,
 * limiting, looping and the position of the play head. In the fixture's tests a source gets a
 * clip, Play starts it, and Render mixes a stretch into a buffer that the frame counters then
 * examine. Each Render moves the play heads on and leaves the limiter's gain behind, so successive
 * renders in one test continue from one another. Engine frames move the same heads without a
 * buffer. The last three tests build their own engines, two with an audio driver chosen through
 * the environment and one with no audio module.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioModule.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

constexpr int kRate = AudioModule::kSampleRate;

// A pulse wave that never crosses zero, also between samples, so every frame of it is heard.
std::shared_ptr<AudioClip> Tone(float seconds, int rate = kRate) {
  std::vector<float> s(size_t(seconds * float(rate)));
  // The level changes every 40 frames: frames 0 to 39 hold 0.25, 40 to 79 hold 0.5, then it
  // repeats. Both levels are far above the 1e-6 that the frame counters take as silence.
  for (size_t i = 0; i < s.size(); ++i) s[i] = (i / 40) % 2 ? 0.5f : 0.25f;
  return AudioClip::Create("tone", std::move(s), 1, rate);
}

// A flat level makes each output sample equal to level times gain, whatever the position in the
// clip, so gains can be read off single samples.
std::shared_ptr<AudioClip> Constant(float seconds, float level) {
  return AudioClip::Create("dc", std::vector<float>(size_t(seconds * kRate), level), 1, kRate);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may not stay
    // valid once the variable changes.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was not set before is removed again, which differs from leaving it set to an
  // empty value.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

class AudioModuleTest : public ::testing::Test {
protected:
  AudioSource& NewSource(std::shared_ptr<AudioClip> clip) {
    auto& s = engine.CreateObject("speaker").AddComponent<AudioSource>();
    s.clip = std::move(clip);
    return s;
  }
  std::vector<float> Render(float seconds) {
    // The buffer starts at 7, not 0: a frame the mixer left unwritten would count as audible
    // instead of passing for silence.
    std::vector<float> out(size_t(seconds * kRate) * AudioModule::kChannels, 7.0f);
    audio.RenderOffline(out.data(), int(out.size() / AudioModule::kChannels));
    return out;
  }
  // Samples are interleaved left and right, hence the step of 2. A frame counts once if either
  // channel is heard, so gaps lower the total.
  static int AudibleFrames(const std::vector<float>& out) {
    int n = 0;
    for (size_t i = 0; i < out.size(); i += 2)
      if (std::fabs(out[i]) > 1e-6f || std::fabs(out[i + 1]) > 1e-6f) ++n;
    return n;
  }
  // One past the last frame that is heard: how long the source played.
  static int PlayedFrames(const std::vector<float>& out) {
    // Searches backwards on the left channel alone. With 4 frames of which the third is the last
    // heard, i = 8 finds out[6] silent, then i = 6 finds out[4] and gives 3. Gaps before that
    // frame do not show, so tests pair it with AudibleFrames.
    for (size_t i = out.size(); i >= 2; i -= 2)
      if (std::fabs(out[i - 2]) > 1e-6f) return int(i / 2);
    return 0;
  }

  // Must stay declared above audio, whose initializer calls it: members are initialized in order
  // of declaration.
  Engine engine;
  AudioModule& audio = engine.AddModule<AudioModule>(true);
};

struct PitchCase {
  float pitch;
  int clipRate;
  // Half a second of clip divided by the pitch, in output frames. The clip's rate must not change
  // it: at kRate / 2 and pitch 2 the clip has kRate / 4 frames, read one per output frame, which
  // takes kRate / 4 frames.
  int expectedFrames;
};

class AudioPitchTest : public AudioModuleTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(AudioPitchTest, PitchAndClipRateSetThePlayTime) {
  const PitchCase c = GetParam();
  AudioSource& s = NewSource(Tone(0.5f, c.clipRate));
  s.pitch = c.pitch;
  s.Play();
  // Longer than the slowest case, 1 s at pitch 0.5, so every case reaches its end and isPlaying
  // can be expected false.
  auto out = Render(1.5f);
  EXPECT_EQ(PlayedFrames(out), c.expectedFrames);
  EXPECT_EQ(AudibleFrames(out), c.expectedFrames); // no gaps while it plays
  EXPECT_FALSE(s.isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Speeds, AudioPitchTest,
                         ::testing::Values(PitchCase{1, kRate, kRate / 2},
                                           PitchCase{2, kRate, kRate / 4},
                                           PitchCase{0.5f, kRate, kRate},
                                           PitchCase{1, kRate / 2, kRate / 2},
                                           PitchCase{2, kRate / 2, kRate / 4}));

struct GainCase {
  float volume;
  float groupVolume; // negative: no group
  // The clip's level of 0.8 times both volumes, for instance 0.8 * 0.5 * 0.5 = 0.2. A source
  // volume of 3 counts as 1 and one of -1 as 0.
  float expected;
};

class AudioGainTest : public AudioModuleTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(AudioGainTest, SourceAndGroupVolumesScaleTheOutput) {
  const GainCase c = GetParam();
  AudioSource& s = NewSource(Constant(0.1f, 0.8f));
  s.volume = c.volume;
  if (c.groupVolume >= 0) s.outputAudioMixerGroup = AudioMixerGroup::Create("sfx", c.groupVolume);
  s.Play();
  // Half the clip's length, so the last sample checked still lies inside the clip.
  auto out = Render(0.05f);
  EXPECT_NEAR(out[0], c.expected, 1e-6f);
  EXPECT_NEAR(out[out.size() - 1], c.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Levels, AudioGainTest,
                         ::testing::Values(GainCase{1, -1, 0.8f}, GainCase{0.5f, -1, 0.4f},
                                           GainCase{0.5f, 0.5f, 0.2f}, GainCase{1, 0.25f, 0.2f},
                                           GainCase{1, 0, 0}, GainCase{0, 1, 0},
                                           GainCase{3, -1, 0.8f}, GainCase{-1, -1, 0}));

TEST_F(AudioModuleTest, AGroupScalesAllItsSourcesAndItsChangesAreHeardAtOnce) {
  auto group = AudioMixerGroup::Create("music", 1);
  AudioSource& a = NewSource(Constant(1, 0.1f));
  AudioSource& b = NewSource(Constant(1, 0.2f));
  AudioSource& outside = NewSource(Constant(1, 0.3f));
  a.outputAudioMixerGroup = group;
  b.outputAudioMixerGroup = group;
  a.Play();
  b.Play();
  outside.Play();
  // 0.1 + 0.2 + 0.3. Halving the group then gives 0.05 + 0.1 + 0.3 = 0.45, with the source outside
  // it unchanged, and muting b leaves 0.35.
  EXPECT_NEAR(Render(0.01f)[0], 0.6f, 1e-6f);
  group->setVolume(0.5f);
  EXPECT_NEAR(Render(0.01f)[0], 0.45f, 1e-6f);
  // A source's own fields are picked up at the next mix too, without a new Play.
  b.volume = 0;
  EXPECT_NEAR(Render(0.01f)[0], 0.35f, 1e-6f);
}

TEST_F(AudioModuleTest, ALoudMixIsHeldAtTheCeilingAndTheLevelComesBackAfterIt) {
  // 1.8 summed: the limiter turns the mix down to the ceiling instead of flattening it at 1.
  for (int i = 0; i < 3; ++i) NewSource(Constant(0.2f, 0.6f)).Play();
  // As long as the clips themselves, so the three loud sources are finished before the quiet one
  // starts and cannot add to it.
  auto loud = Render(0.2f);
  float peak = 0;
  for (float s : loud) peak = std::max(peak, std::fabs(s));
  EXPECT_LE(peak, AudioModule::kCeiling);
  EXPECT_NEAR(loud[0], AudioModule::kCeiling, 1e-6f);
  EXPECT_NEAR(audio.limiterGain(), AudioModule::kCeiling / 1.8f, 1e-3f);
  // A quiet sound afterwards is turned down at first, then heard at its own level again.
  NewSource(Constant(3, 0.3f)).Play();
  // The gain left by the loud mix still applies at the first sample: with a ceiling of at most 1
  // it is at most 1 / 1.8, about 0.56, which turns 0.3 into about 0.17, under the 0.18 allowed.
  // Two seconds give it time to climb back.
  auto after = Render(2.0f);
  EXPECT_LT(after[0], 0.3f * 0.6f);
  EXPECT_NEAR(after[after.size() - 1], 0.3f, 1e-3f);
}

TEST_F(AudioModuleTest, StereoClipsKeepTheirChannelsAndMonoGoesToBoth) {
  std::vector<float> lr;
  // Different level and sign per side, so swapped, averaged or duplicated channels would all fail.
  for (int i = 0; i < kRate / 10; ++i) lr.insert(lr.end(), {0.25f, -0.5f});
  NewSource(AudioClip::Create("lr", lr, 2, kRate)).Play();
  auto out = Render(0.01f);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  EXPECT_FLOAT_EQ(out[1], -0.5f);
}

TEST_F(AudioModuleTest, ALoopingSourceKeepsPlayingUntilTheLoopIsTurnedOff) {
  AudioSource& s = NewSource(Tone(0.1f));
  s.loop = true;
  s.Play();
  auto out = Render(1.0f);
  // One silent frame at any of the seams between turns would make this count fall short.
  EXPECT_EQ(AudibleFrames(out), kRate);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.0f, 1e-4f); // ten whole turns

  s.loop = false;
  // The head stands at the start of a turn here, so exactly one more whole clip is heard before
  // the source ends.
  out = Render(0.5f);
  EXPECT_EQ(PlayedFrames(out), kRate / 10);
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioModuleTest, PlayRestartsFromTheBeginningAndStopSilences) {
  std::vector<float> ramp(kRate / 2);
  // Each frame has its own value, and i + 1 keeps the first above zero, so the first sample
  // rendered tells where playback began.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i + 1) / float(ramp.size());
  AudioSource& s = NewSource(AudioClip::Create("ramp", ramp, 1, kRate));
  s.Play();
  Render(0.25f);
  EXPECT_NEAR(s.time(), 0.25f, 1e-4f);
  EXPECT_TRUE(s.isPlaying());

  s.Play();
  EXPECT_FLOAT_EQ(s.time(), 0.0f);
  auto out = Render(0.5f);
  EXPECT_FLOAT_EQ(out[0], ramp[0]);
  // Resuming from 0.25 s would give only kRate / 4 frames.
  EXPECT_EQ(PlayedFrames(out), kRate / 2); // the whole clip again, not what was left of it

  s.Play();
  Render(0.1f);
  s.Stop();
  EXPECT_FALSE(s.isPlaying());
  EXPECT_FLOAT_EQ(s.time(), 0.0f);
  EXPECT_EQ(AudibleFrames(Render(0.1f)), 0);
}

TEST_F(AudioModuleTest, ReplacingTheClipStopsTheSource) {
  AudioSource& s = NewSource(Tone(1));
  s.Play();
  // The new clip is as audible as the old one, so silence shows that neither the old sound goes on
  // nor the new one starts by itself.
  s.clip = Tone(1);
  EXPECT_EQ(AudibleFrames(Render(0.1f)), 0);
  EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioModuleTest, TheSilentDeviceConsumesSoundAtTheFrameClock) {
  AudioSource& s = NewSource(Tone(0.4f));
  s.Play();
  // 18 frames of 1/60 s make 0.3 s, short of the 0.4 s clip; the 7 that follow bring it to about
  // 0.417 s, past its end.
  for (int i = 0; i < 18; ++i) engine.Frame(1.0f / 60);
  EXPECT_TRUE(s.isPlaying());
  EXPECT_NEAR(s.time(), 0.3f, 1e-3f);
  for (int i = 0; i < 7; ++i) engine.Frame(1.0f / 60);
  EXPECT_FALSE(s.isPlaying());
}

struct SilentCase {
  float pitch;
  int clipRate;
  bool loop;
  int frames; // engine frames of 1/60 s
};

class AudioSilentHeadTest : public AudioModuleTest,
                            public ::testing::WithParamInterface<SilentCase> {};

// The silent device skips the mixing: its play heads must still land where the mix leaves them.
TEST_P(AudioSilentHeadTest, TheSilentDeviceLeavesThePlayHeadWhereTheMixDoes) {
  const SilentCase c = GetParam();
  AudioSource& s = NewSource(Tone(0.25f, c.clipRate));
  s.pitch = c.pitch;
  s.loop = c.loop;
  s.Play();
  for (int i = 0; i < c.frames; ++i) engine.Frame(1.0f / 60);
  const bool silentPlaying = s.isPlaying();
  const float silentTime = s.time();

  // Play puts the head back to the start, so the same source covers the same stretch a second
  // time, now through the mixer.
  s.Play();
  // kRate / 60 is the number of output frames in one engine frame; the division must be exact for
  // both runs to cover the same time.
  std::vector<float> out(size_t(c.frames) * (kRate / 60) * AudioModule::kChannels);
  audio.RenderOffline(out.data(), int(out.size() / AudioModule::kChannels));
  EXPECT_EQ(silentPlaying, s.isPlaying());
  EXPECT_NEAR(silentTime, s.time(), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Heads, AudioSilentHeadTest,
                         ::testing::Values(SilentCase{1.0f, kRate, false, 10},   // mid-clip
                                           SilentCase{1.5f, 22050, false, 9},    // just ended
                                           SilentCase{1.0f, kRate, false, 15},   // ended exactly
                                           SilentCase{0.7f, 44100, true, 40},    // looped around
                                           SilentCase{0.0f, kRate, false, 30})); // held still

TEST_F(AudioModuleTest, DisabledOrDestroyedSourcesAreNotHeard) {
  testsupport::LogCapture log;
  AudioSource& s = NewSource(Tone(1));
  s.Play();
  s.setEnabled(false);
  EXPECT_FALSE(s.isPlaying());
  s.Play();
  EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
  EXPECT_EQ(AudibleFrames(Render(0.1f)), 0);

  // The first source stays disabled, so any sound in the next render could only come from this
  // one. Its reference is not used after the destruction.
  AudioSource& t = NewSource(Tone(1));
  t.Play();
  engine.DestroyImmediate(t.gameObject());
  EXPECT_EQ(AudibleFrames(Render(0.1f)), 0);
}

TEST(AudioModuleDeviceTest, TheDummyDriverGivesTheSilentDevice) {
  // Set before the engine is built and, being declared first, restored only after the engine is
  // destroyed.
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  Engine engine;
  AudioModule& audio = engine.AddModule<AudioModule>(false);
  engine.Frame(1.0f / 60); // the device is looked for from the second frame on
  engine.Frame(1.0f / 60);
  EXPECT_FALSE(audio.deviceOpen());
  auto& s = engine.CreateObject("speaker").AddComponent<AudioSource>();
  s.clip = Constant(0.1f, 0.5f);
  s.Play();
  std::vector<float> out(2 * 64);
  audio.RenderOffline(out.data(), 64);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}

// SDL's "disk" driver is a real device that writes what its audio thread mixes to a file: the
// path the game takes on a machine with sound.
TEST(AudioModuleDeviceTest, ARealDeviceMixesInItsOwnThread) {
  testsupport::TempDir dir;
  std::string file = (dir.path() / "out.raw").string();
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv output("SDL_DISKAUDIOFILE", file.c_str());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    Engine engine;
    AudioModule& audio = engine.AddModule<AudioModule>(false);
    // Opened once the first frame is out, which does not wait for it.
    EXPECT_FALSE(audio.deviceOpen());
    engine.Frame(1.0f / 60);
    EXPECT_FALSE(audio.deviceOpen());
    engine.Frame(1.0f / 60);
    ASSERT_TRUE(audio.deviceOpen());
    std::vector<float> out(2);
    // Offline rendering is refused while a device is open.
    EXPECT_THROW(audio.RenderOffline(out.data(), 1), std::runtime_error);

    auto& s = engine.CreateObject("speaker").AddComponent<AudioSource>();
    // A looping constant clip cannot run out, however long the device takes to reach the time
    // waited for.
    s.clip = Constant(10, 0.5f);
    s.loop = true;
    s.Play();
    // The head is moved by the device's thread in real time, so the loop polls it, with a limit
    // that turns a stalled device into a failure instead of a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.time() < 0.2f && std::chrono::steady_clock::now() < deadline) {
      engine.Frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GE(s.time(), 0.2f);
  }
  // Read only after the inner scope has destroyed the engine, so nothing is still writing to the
  // file.
  std::ifstream in(file, std::ios::binary);
  std::vector<float> written;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) written.push_back(v);
  // 0.2 s of stereo is kRate / 5 frames, or 2 * kRate / 5 floats.
  ASSERT_GE(written.size(), 2u * kRate / 5);
  int level = 0;
  // Exact comparison works because 0.5 has an exact float value and is played at unchanged gain.
  for (float x : written) level += x == 0.5f;
  // Buffers mixed before Play hold silence; the rest hold the clip at its level.
  EXPECT_GE(level, kRate / 5);
}

// With no module to mix or move the head, the playing state follows from the clip and the Play and
// Stop calls alone.
TEST(AudioSourceWithoutModuleTest, RemembersThatItWasPlayed) {
  Engine engine;
  auto& s = engine.CreateObject("speaker").AddComponent<AudioSource>();
  s.Play();
  EXPECT_FALSE(s.isPlaying()); // no clip, nothing to play
  s.clip = Tone(0.1f);
  s.Play();
  EXPECT_TRUE(s.isPlaying());
  s.Stop();
  EXPECT_FALSE(s.isPlaying());
}

} // namespace

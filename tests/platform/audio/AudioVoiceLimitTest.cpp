/*
 * Exercises the cap on simultaneous voices and the rule that picks which voice gives way. Sources
 * start voices with Play or PlayOneShot, the module's PlayingVoices reports what is still alive,
 * and offline rendering moves time forward between starts. Playing and Count reduce that report to
 * clip names, which is how a test tells the survivors from the dropped voice. Level comes before
 * age: the quietest voice that does not loop is dropped, and among equals the oldest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/AudioModule.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"

using namespace platform;

namespace {

constexpr int kRate = AudioModule::kSampleRate;

std::shared_ptr<AudioClip> Constant(const std::string& name, float seconds, float level) {
  return AudioClip::Create(name, std::vector<float>(size_t(seconds * kRate), level), 1, kRate);
}

// Full level for the first 10 ms, then a tail at a tenth of it: an effect that has faded.
std::shared_ptr<AudioClip> Decaying(const std::string& name) {
  std::vector<float> s(size_t(kRate), 0.05f);
  std::fill(s.begin(), s.begin() + kRate / 100, 0.5f);
  return AudioClip::Create(name, std::move(s), 1, kRate);
}

class AudioVoiceLimitTest : public ::testing::Test {
protected:
  AudioSource& NewSource(std::shared_ptr<AudioClip> clip, float volume = 1) {
    auto& s = engine.CreateObject("speaker").AddComponent<AudioSource>();
    s.clip = std::move(clip);
    s.volume = volume;
    return s;
  }
  std::vector<float> Render(float seconds) {
    std::vector<float> out(size_t(seconds * kRate) * AudioModule::kChannels);
    audio.RenderOffline(out.data(), int(out.size() / AudioModule::kChannels));
    return out;
  }
  // One entry per voice, not per clip: a clip sounding three times appears three times, which is
  // what Count adds up.
  std::vector<std::string> Playing() {
    std::vector<std::string> names;
    for (const auto& v : audio.PlayingVoices()) names.push_back(v.clip);
    std::sort(names.begin(), names.end());
    return names;
  }
  int Count(const std::string& name) {
    auto names = Playing();
    return int(std::count(names.begin(), names.end(), name));
  }

  Engine engine;
  AudioModule& audio = engine.AddModule<AudioModule>(true);
};

TEST_F(AudioVoiceLimitTest, OneShotsOverlapAndEachKeepsTheVolumeAndPitchItStartedWith) {
  AudioSource& s = NewSource(Constant("pop", 0.5f, 0.1f), 0.5f);
  s.pitch = 2;
  s.PlayOneShot();
  Render(0.1f);
  s.volume = 1;
  s.pitch = 1;
  s.PlayOneShot(0.5f);
  auto voices = audio.PlayingVoices();
  ASSERT_EQ(voices.size(), 2u);
  std::sort(voices.begin(), voices.end(), [](auto& a, auto& b) { return a.started < b.started; });
  // Both gains are 0.5 by different routes: volume 0.5 at full scale, then volume 1 times the 0.5
  // passed to PlayOneShot. The source's later changes do not reach the first voice.
  EXPECT_FLOAT_EQ(voices[0].gain, 0.5f);
  EXPECT_FLOAT_EQ(voices[0].pitch, 2);
  EXPECT_FLOAT_EQ(voices[1].gain, 0.5f);
  EXPECT_FLOAT_EQ(voices[1].pitch, 1);
  EXPECT_TRUE(voices[0].oneShot && voices[1].oneShot);
  // The first (twice as fast) ends after 0.25 s, the second rings on to its own end.
  Render(0.2f);
  EXPECT_EQ(Count("pop"), 1);
  Render(0.5f);
  EXPECT_EQ(Count("pop"), 0);
}

TEST_F(AudioVoiceLimitTest, AtTheLimitTheQuietestVoiceMakesRoomAndTheNewestAlwaysStarts) {
  // Voices started one after another with the same clip: the older ones have passed their loud
  // start and are the quiet ones.
  auto clip = Decaying("old");
  std::vector<AudioSource*> sources;
  for (int i = 0; i < AudioModule::kMaxVoices; ++i) {
    sources.push_back(&NewSource(clip));
    sources.back()->Play();
    // Advances 2 ms per start, so after five steps a voice has left its 10 ms loud part and sits
    // at 0.05. Without this the voices would all be equally loud.
    Render(0.002f);
  }
  ASSERT_EQ(int(audio.PlayingVoices().size()), AudioModule::kMaxVoices);
  AudioSource& fresh = NewSource(Constant("new", 1, 0.2f));
  fresh.Play();
  EXPECT_EQ(int(audio.PlayingVoices().size()), AudioModule::kMaxVoices);
  EXPECT_TRUE(fresh.isPlaying());
  EXPECT_FALSE(sources.front()->isPlaying()); // oldest of the equally quiet ones
  for (size_t i = 1; i < sources.size(); ++i) EXPECT_TRUE(sources[i]->isPlaying()) << i;
}

TEST_F(AudioVoiceLimitTest, AQuietNewerVoiceGoesBeforeALoudOlderOneAndLoopsAreNeverDropped) {
  // The effective level is 0.1 * 0.05 = 0.005, against 0.05 for soft and 0.5 for loud. By level
  // alone the music would go first; its loop protects it, and soft is next in line.
  AudioSource& music = NewSource(Constant("music", 1, 0.1f), 0.05f); // the quietest of all
  music.loop = true;
  music.Play();
  std::vector<AudioSource*> loud;
  // Leaves two slots of the limit, one for the music already playing and one for soft.
  for (int i = 0; i < AudioModule::kMaxVoices - 2; ++i) {
    loud.push_back(&NewSource(Constant("loud", 1, 0.5f)));
    loud.back()->PlayOneShot();
  }
  AudioSource& soft = NewSource(Constant("soft", 1, 0.5f), 0.1f);
  soft.PlayOneShot(); // newer than the loud ones, but quiet
  ASSERT_EQ(int(audio.PlayingVoices().size()), AudioModule::kMaxVoices);
  NewSource(Constant("newest", 1, 0.5f)).PlayOneShot();
  EXPECT_EQ(int(audio.PlayingVoices().size()), AudioModule::kMaxVoices);
  EXPECT_EQ(Count("music"), 1);
  EXPECT_EQ(Count("soft"), 0);
  EXPECT_EQ(Count("loud"), AudioModule::kMaxVoices - 2);
  EXPECT_EQ(Count("newest"), 1);
}

TEST_F(AudioVoiceLimitTest, ABurstOfLoudOneShotsStaysUnderTheLimitAndIsNeverClipped) {
  AudioSource& s = NewSource(Constant("pop", 0.3f, 0.9f));
  for (int i = 0; i < 40; ++i) s.PlayOneShot();
  EXPECT_EQ(int(audio.PlayingVoices().size()), AudioModule::kMaxVoices);
  // Runs 0.1 s past the end of the clips, so the fall to silence is covered as well as the loud
  // part.
  auto out = Render(0.4f);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_LE(peak, AudioModule::kCeiling);
  EXPECT_GT(peak, 0.9f); // turned down to the ceiling, not to silence
}

TEST_F(AudioVoiceLimitTest, AMutedSourcePlaysOnSilentlyAndStartsNoOneShots) {
  AudioSource& music = NewSource(Constant("music", 1, 0.4f));
  music.loop = true;
  music.Play();
  music.mute = true;
  auto quiet = Render(0.25f);
  // The clip is positive throughout, so a maximum of zero means silence.
  EXPECT_FLOAT_EQ(*std::max_element(quiet.begin(), quiet.end()), 0.0f);
  EXPECT_TRUE(music.isPlaying());
  EXPECT_NEAR(music.time(), 0.25f, 1e-3f); // kept its place
  AudioSource& fx = NewSource(Constant("fx", 1, 0.4f));
  fx.mute = true;
  // Mute treats the two kinds differently: a voice that is already playing keeps advancing
  // unheard, while a one-shot asked for under mute creates no voice at all.
  fx.PlayOneShot();
  EXPECT_EQ(Count("fx"), 0);
  music.mute = false;
  EXPECT_NEAR(Render(0.01f)[0], 0.4f, 1e-6f);
}

} // namespace

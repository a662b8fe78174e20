/*
 * Checks how AudioManager picks, varies, overlaps and mutes sounds, by reading its sources and the
 * voices in the mixer. Make builds a manager with a given sound list, and the static play calls
 * then reach it through AudioManager::instance. That pointer is shared by the whole process, so a
 * test depends on the previous engine having cleared it. Tests that need the background music or a
 * changed mute setting run a frame first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/AudioManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioModule.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Random.h"
#include "support/LogCapture.h"

namespace {

using game::AudioManager;
using game::Sound;

// 4800 mono samples at 48000 per second make a tenth of a second of constant level.
std::shared_ptr<platform::AudioClip> Tone(const std::string& name) {
  return platform::AudioClip::Create(name, std::vector<float>(4800, 0.1f), 1, 48000);
}

Sound Named(const std::string& name, float volume = 0.75f, float volumeVariance = 0.1f,
            float pitch = 1, float pitchVariance = 0.1f) {
  Sound s;
  s.name = name;
  s.clip = Tone(name);
  s.volume = volume;
  s.volumeVariance = volumeVariance;
  s.pitch = pitch;
  s.pitchVariance = pitchVariance;
  return s;
}

class AudioManagerTest : public testing::Test {
protected:
  AudioManagerTest() { engine.AddModule<platform::AudioModule>(true); }

  AudioManager& Make(std::vector<Sound> sounds, const char* name = "AudioManager") {
    engine.BeginBuild(); // the designer's list is set before the manager wakes
    platform::GameObject& o = engine.CreateObject(name);
    auto& m = o.AddComponent<AudioManager>();
    m.sounds = std::move(sounds);
    // The manager has woken once the build ends, so callers can use its sources and the static
    // calls without running a frame.
    engine.EndBuild();
    return m;
  }

  // Declared before the engine so that it outlives it and still captures what is logged during
  // shutdown.
  testsupport::LogCapture log;
  platform::Engine engine;
};

TEST_F(AudioManagerTest, VariesVolumeAndPitchAcrossTheirWholeRangeAroundTheBase) {
  // A fixed seed makes the 4000 draws below the same on every run.
  platform::Random::InitState(5);
  AudioManager& m = Make({Named("Background", 0.5f, 0, 1, 0), Named("pop")});
  engine.Frame(1.0f / 60);
  platform::AudioSource& source = *m.sounds[1].source;
  float vMin = 1, vMax = 0, pMin = 3, pMax = 0;
  for (int i = 0; i < 4000; ++i) {
    // Each play writes a fresh volume and pitch to the one source, so they are read back straight
    // after it.
    AudioManager::play("pop");
    vMin = std::min(vMin, source.volume);
    vMax = std::max(vMax, source.volume);
    pMin = std::min(pMin, source.pitch);
    pMax = std::max(pMax, source.pitch);
  }
  // A variance of 0.1 spans a tenth of the base in total, half to each side: 0.75 * 0.95 = 0.7125
  // and 0.75 * 1.05 = 0.7875. The 1e-6 allows for float rounding.
  EXPECT_GE(vMin, 0.7125f - 1e-6f);
  EXPECT_LE(vMax, 0.7875f + 1e-6f);
  EXPECT_GE(pMin, 0.95f - 1e-6f);
  EXPECT_LE(pMax, 1.05f + 1e-6f);
  // The extremes must also come within about 2% of the range's width from each end, so a spread
  // that is too narrow fails as well.
  EXPECT_LT(vMin, 0.714f);
  EXPECT_GT(vMax, 0.786f);
  EXPECT_LT(pMin, 0.952f);
  EXPECT_GT(pMax, 1.048f);
  EXPECT_TRUE(source.isPlaying());
  // With no variance the base values are played exactly.
  platform::AudioSource& music = *m.sounds[0].source;
  EXPECT_TRUE(music.isPlaying()); // started by the manager's start-up
  EXPECT_FLOAT_EQ(music.volume, 0.5f);
  EXPECT_FLOAT_EQ(music.pitch, 1);
}

TEST_F(AudioManagerTest, PlaysTheFirstOfTwoSoundsWithTheSameNameAndMatchesCase) {
  // The different volumes show which of the two entries was played.
  AudioManager& m = Make({Named("hit", 0.2f, 0, 1, 0), Named("hit", 0.9f, 0, 1, 0)});
  AudioManager::play("hit");
  EXPECT_TRUE(m.sounds[0].source->isPlaying());
  EXPECT_FLOAT_EQ(m.sounds[0].source->volume, 0.2f);
  EXPECT_FALSE(m.sounds[1].source->isPlaying());
  log.Clear();
  AudioManager::play("Hit");
  EXPECT_FALSE(m.sounds[1].source->isPlaying());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].type, platform::LogType::Warning);
  EXPECT_EQ(log.lines()[0].text, "Sound: Hit not found!");
}

TEST_F(AudioManagerTest, ALaterManagerRemovesItselfAndTheFirstKeepsServing) {
  AudioManager& first = Make({Named("Background", 0.75f, 0, 1, 0)}, "First");
  // Held through a Ref because the next frame destroys this manager, which would leave a plain
  // reference dangling.
  platform::Ref<AudioManager> second = platform::RefTo(&Make({Named("later")}, "Second"));
  EXPECT_EQ(AudioManager::instance, &first);
  engine.Frame(1.0f / 60);
  EXPECT_FALSE(second); // removed with its object
  EXPECT_EQ(AudioManager::instance, &first);
  log.Clear();
  AudioManager::play("later"); // only the removed manager knew it
  EXPECT_TRUE(log.Contains("Sound: later not found!"));
  AudioManager::play("Background");
  EXPECT_TRUE(first.sounds[0].source->isPlaying());
}

TEST_F(AudioManagerTest, AnOverlappingSoundLetsEarlierPlaysRingAndTakesTheAskedPitch) {
  // A base pitch other than 1 shows that the asked pitch multiplies it rather than replacing it:
  // 1.5 * 1 = 1.5 and 1.5 * 2 = 3.
  Sound pop = Named("pop", 0.5f, 0, 1.5f, 0);
  pop.overlap = true;
  AudioManager& m = Make({pop, Named("jingle", 0.5f, 0, 1, 0)});
  auto& mixer = *engine.GetModule<platform::AudioModule>();
  AudioManager::playPitched("pop", 1);
  AudioManager::playPitched("pop", 2);
  AudioManager::playPitched("jingle", 2);
  AudioManager::play("jingle"); // restarts as before: one voice
  std::vector<float> pops, jingles;
  // No frame has run, so no music is playing and any voice that isn't a pop must be a jingle.
  for (const auto& v : mixer.PlayingVoices()) (v.clip == "pop" ? pops : jingles).push_back(v.pitch);
  std::sort(pops.begin(), pops.end());
  EXPECT_EQ(pops, (std::vector<float>{1.5f, 3.0f}));
  EXPECT_EQ(jingles, (std::vector<float>{1.0f}));
  EXPECT_FALSE(m.sounds[0].source->isPlaying()); // the source itself is left free
}

TEST_F(AudioManagerTest, TheTogglesMuteTheMusicOrEveryOtherSoundAndNothingElse) {
  Sound music = Named("Background", 0.5f, 0, 1, 0);
  music.music = true;
  Sound pop = Named("pop", 0.5f, 0, 1, 0);
  pop.overlap = true;
  AudioManager& m = Make({music, pop, Named("maxUpgradeFruit", 0.5f, 0, 1, 0)});
  engine.Frame(1.0f / 60); // the music starts
  auto& mixer = *engine.GetModule<platform::AudioModule>();
  // Returns -1 when no voice plays the clip, which keeps a sound that never started apart from one
  // playing at gain 0.
  auto gainOf = [&](const std::string& clip) {
    for (const auto& v : mixer.PlayingVoices())
      if (v.clip == clip) return v.gain;
    return -1.0f;
  };
  AudioManager::SetMusicOn(false);
  // Voices already playing take on the new setting during a frame.
  engine.Frame(1.0f / 60);
  EXPECT_FLOAT_EQ(gainOf("Background"), 0); // still playing, silently
  AudioManager::play("maxUpgradeFruit");
  EXPECT_FLOAT_EQ(gainOf("maxUpgradeFruit"), 0.5f);
  AudioManager::SetSoundOn(false);
  AudioManager::play("pop");
  engine.Frame(1.0f / 60);
  EXPECT_FLOAT_EQ(gainOf("pop"), -1); // not started at all
  EXPECT_FLOAT_EQ(gainOf("maxUpgradeFruit"), 0);
  EXPECT_FALSE(m.soundOn());
  AudioManager::SetMusicOn(true);
  engine.Frame(1.0f / 60);
  // The music returns to its own volume although the other sounds are still off.
  EXPECT_FLOAT_EQ(gainOf("Background"), 0.5f);
}

TEST(AudioManagerLifetimeTest, TheInstanceIsEmptyOnceItsManagerIsGone) {
  {
    platform::Engine engine;
    engine.CreateObject("AudioManager").AddComponent<AudioManager>();
    EXPECT_NE(AudioManager::instance, nullptr);
  }
  // Destroying the engine must clear the static pointer, or the play below would reach a dead
  // manager.
  EXPECT_EQ(AudioManager::instance, nullptr);
  AudioManager::play("Background"); // no manager: ignored
}

} // namespace

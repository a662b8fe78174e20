// The game's sounds as the player meets them: the committed assets loaded by the real scene, the
// moments of play that ask for them, the HUD switches across restarts, and the mixer under a
// burst of merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/AudioManager.h"
#include "game/DeathZone.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/SoundCues.h"
#include "game/SoundToggles.h"
#include "platform/audio/AudioModule.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/Resources.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"
#include "support/TempDir.h"

namespace {

using game::AudioManager;
using game::GFruit;
using game::SoundCues;
using platform::AudioModule;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

const std::vector<std::string> kAllSounds = {
    "Background",      "maxUpgradeFruit",      SoundCues::DROP,    SoundCues::MERGE,
    SoundCues::HAMMER, SoundCues::DANGER_TICK, SoundCues::NEW_BEST};

const game::Sound& SoundNamed(const std::string& name) {
  for (const auto& s : AudioManager::instance->sounds)
    if (s.name == name) return s;
  throw std::runtime_error("no sound " + name);
}

// Follows the voices that start in the mixer: every play advances its start clock, so the
// newest voice tells how many plays there were even when the voice limit dropped some.
class VoiceWatch {
public:
  explicit VoiceWatch(GameSceneFixture& f) : mixer_(*f.engine().GetModule<AudioModule>()) {
    Fresh();
  }
  std::vector<AudioModule::VoiceState> Fresh() {
    std::vector<AudioModule::VoiceState> out;
    uint64_t newest = seen_;
    for (const auto& v : mixer_.PlayingVoices()) {
      if (v.started > seen_) out.push_back(v);
      newest = std::max(newest, v.started);
    }
    plays_ = newest - seen_;
    seen_ = newest;
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.started < b.started; });
    return out;
  }
  std::vector<AudioModule::VoiceState> Fresh(const std::string& clip) {
    auto all = Fresh();
    std::erase_if(all, [&](auto& v) { return v.clip != clip; });
    return all;
  }
  uint64_t playsInLastLook() const { return plays_; }
  float GainOf(const std::string& clip) const {
    for (const auto& v : mixer_.PlayingVoices())
      if (v.clip == clip) return v.gain;
    return -1;
  }
  AudioModule& mixer() { return mixer_; }

private:
  AudioModule& mixer_;
  uint64_t seen_ = 0;
  uint64_t plays_ = 0;
};

// Frames until a voice of `clip` starts, at most `seconds`; its state, or none.
std::optional<AudioModule::VoiceState> WaitForVoice(GameSceneFixture& f, VoiceWatch& w,
                                                    const std::string& clip, float seconds) {
  std::optional<AudioModule::VoiceState> found;
  f.RunUntil(
      [&] {
        auto fresh = w.Fresh(clip);
        if (!fresh.empty()) found = fresh.back();
        return found.has_value();
      },
      seconds);
  return found;
}

float Rms(const platform::AudioClip& clip, int from, int frames) {
  double sum = 0;
  const std::vector<float> d = clip.Decoded();
  const int end = std::min<int>(from + frames, static_cast<int>(d.size()));
  for (int i = from; i < end; ++i) sum += double(d[i]) * d[i];
  return float(std::sqrt(sum / std::max(1, end - from)));
}

float Db(float level) { return 20 * std::log10(std::max(level, 1e-6f)); }

TEST(GameSceneSoundTest, EverySoundIsACommittedFileTheManagerFindsAndPlays) {
  GameSceneFixture f;
  VoiceWatch watch(f);
  for (const std::string& name : kAllSounds) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(platform::Resources::Root() / "Audio" / (name + ".wav")));
    const game::Sound& s = SoundNamed(name);
    ASSERT_TRUE(s.clip);
    EXPECT_EQ(s.clip->channels(), 1);
    EXPECT_GT(s.clip->samples(), 0);
    f.log().Clear();
    f.InFrame([&] { AudioManager::play(name); });
    EXPECT_FALSE(f.log().Contains("not found"));
    EXPECT_FALSE(watch.Fresh(name).empty());
  }
  const game::Sound& music = SoundNamed("Background");
  EXPECT_TRUE(music.loop);
  EXPECT_GE(music.clip->length(), 60.0f);
  // It decodes to whole blocks with nothing padded at the end, so the loop has no seam.
  const std::vector<float> d = music.clip->Decoded();
  EXPECT_LT(std::fabs(d.back() - d.front()), 0.02f);
  EXPECT_FLOAT_EQ(music.clip->length(), 70.0f);
  for (const std::string& name : kAllSounds) {
    if (name == "Background") continue;
    EXPECT_LT(SoundNamed(name).clip->length(), 2.5f) << name;
  }
}

TEST(GameSceneSoundTest, TheMusicSitsUnderEveryEffect) {
  GameSceneFixture f;
  const game::Sound& music = SoundNamed("Background");
  const float musicDb = Db(music.volume * Rms(*music.clip, 0, music.clip->samples()));
  for (const std::string& name : kAllSounds) {
    if (name == "Background") continue;
    const game::Sound& s = SoundNamed(name);
    // The effect's loudest 50 ms, at its volume in the mix, against the music's average.
    const int window = s.clip->frequency() / 20;
    float loudest = 0;
    for (int at = 0; at + window <= s.clip->samples(); at += window / 4)
      loudest = std::max(loudest, Rms(*s.clip, at, window));
    EXPECT_GE(Db(s.volume * loudest), musicDb + 6) << name << " against " << musicDb << " dBFS";
    std::printf("%-16s loudest 50 ms in the mix %.1f dBFS (music %.1f dBFS)\n", name.c_str(),
                Db(s.volume * loudest), musicDb);
  }
}

TEST(GameSceneSoundTest, AChainOfMergesAsksForARisingScale) {
  GameSceneFixture f;
  VoiceWatch watch(f);
  f.DropFruit(1, {0, -6});
  std::vector<float> pitches;
  for (int kind = 1; kind <= 6; ++kind) {
    // The next fruit of the same kind falls onto the one the last merge made.
    float top = -8;
    for (GFruit* fruit : f.Fruits())
      top = std::max(top, fruit->transform().position().y + fruit->radius());
    f.DropFruit(kind, {0, top + 1.5f});
    auto pop = WaitForVoice(f, watch, SoundCues::MERGE, 4);
    ASSERT_TRUE(pop) << "no merge into kind " << kind + 1;
    pitches.push_back(pop->pitch);
    EXPECT_NEAR(pop->pitch / SoundCues::MergePitch(kind + 1), 1, 0.011) << kind + 1;
    f.Seconds(0.5f); // the merge settles
  }
  EXPECT_TRUE(std::is_sorted(pitches.begin(), pitches.end(), std::less_equal<float>()) &&
              std::adjacent_find(pitches.begin(), pitches.end()) == pitches.end())
      << testing::PrintToString(pitches);
}

TEST(GameSceneSoundTest, EachMomentOfPlayAsksForItsSound) {
  GameSceneFixture f;
  VoiceWatch watch(f);
  f.StartRound();
  // Dropping the waiting fruit.
  const platform::Vector2 at = f.ToScreen(f.dropper().nextGFruit->transform().position().xy());
  f.Press(at);
  f.Release(at);
  EXPECT_TRUE(WaitForVoice(f, watch, SoundCues::DROP, 0.5f));

  // The hammer on a fruit.
  GFruit& target = f.MakeFruit(2, {2, -5});
  f.InFrame([&] { game::GFruitCreator::HammerFruit(target); });
  EXPECT_FALSE(watch.Fresh(SoundCues::HAMMER).empty());

  // A fruit held in the danger zone ticks each half second, higher as its time runs out; none
  // once it has left.
  // (A landed fruit above the danger height shows the zone, whose timers then run.)
  GFruit& high = f.MakeFruit(1, {-3, 5});
  high.gameObject().GetComponent<game::GFMarge>()->hasCollision = true;
  f.zone().gFruitInZone.emplace_back(platform::RefTo(&high), 0.0f);
  std::vector<float> ticks;
  f.RunUntil(
      [&] {
        for (auto& t : watch.Fresh(SoundCues::DANGER_TICK)) ticks.push_back(t.pitch);
        return f.zone().SecondsOf(high) >= 1.2f;
      },
      2);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_LT(ticks[0], ticks[1]);
  f.InFrame([&] { platform::Destroy(high.gameObject()); });
  f.Seconds(1);
  EXPECT_TRUE(watch.Fresh(SoundCues::DANGER_TICK).empty());

  // A round that ends on a new best plays the fanfare; the next, lower one does not.
  f.InFrame([] {
    game::GameManager::Score(12);
    game::GameManager::GameStart(false);
  });
  EXPECT_TRUE(WaitForVoice(f, watch, SoundCues::NEW_BEST, v::kEndDelay + 1));
  f.StartRound();
  f.InFrame([] {
    game::GameManager::Score(3);
    game::GameManager::GameStart(false);
  });
  EXPECT_FALSE(WaitForVoice(f, watch, SoundCues::NEW_BEST, v::kEndDelay + 1));
  EXPECT_TRUE(f.Object("EndGame").activeSelf());
}

TEST(GameSceneSoundTest, TheSwitchesAreRememberedAcrossARestart) {
  testsupport::TempDir data;
  GameSceneFixture::Options options;
  options.dataFolder = data.path();
  {
    GameSceneFixture f(options);
    VoiceWatch watch(f);
    EXPECT_GT(watch.GainOf("Background"), 0);
    f.StartRound();
    f.TapObject("PauseButton"); // the switches are on the pause panel
    f.TapObject("SoundToggle");
    f.TapObject("MusicToggle");
    f.TapObject("ResumeButton");
    EXPECT_EQ(platform::Preferences::GetInt(game::SoundToggles::SOUND_KEY, -1), 0);
    EXPECT_EQ(platform::Preferences::GetInt(game::SoundToggles::MUSIC_KEY, -1), 0);
    f.Frames(1);
    EXPECT_FLOAT_EQ(watch.GainOf("Background"), 0);
    EXPECT_TRUE(f.dropper().nextGFruit); // the taps dropped nothing
  }
  {
    GameSceneFixture f(options); // the app again, on the same data
    VoiceWatch watch(f);
    f.Frames(1);
    EXPECT_FLOAT_EQ(watch.GainOf("Background"), 0); // silent from the start screen on
    f.StartRound();
    f.TapObject("PauseButton");
    auto& toggles = *f.Object("Canvas").GetComponent<game::SoundToggles>();
    EXPECT_FALSE(toggles.soundOn());
    EXPECT_FALSE(toggles.musicOn());
    EXPECT_FALSE(f.Object("SoundToggle").GetComponent<game::CheckBoxColor>()->isInable());
    watch.Fresh();
    f.InFrame([] { AudioManager::play(SoundCues::DROP); });
    EXPECT_TRUE(watch.Fresh(SoundCues::DROP).empty());
    f.TapObject("MusicToggle");
    f.Frames(1);
    EXPECT_FLOAT_EQ(watch.GainOf("Background"), v::kMusicVolume);
  }
  {
    GameSceneFixture f(options);
    VoiceWatch watch(f);
    f.Frames(1);
    EXPECT_FLOAT_EQ(watch.GainOf("Background"), v::kMusicVolume);
    f.InFrame([] { AudioManager::play(SoundCues::DROP); });
    EXPECT_TRUE(watch.Fresh(SoundCues::DROP).empty()); // sound still off
  }
}

TEST(GameSceneSoundTest, FortyMergesInOneFrameKeepTheVoiceLimitAndDoNotClip) {
  GameSceneFixture f;
  VoiceWatch watch(f);
  std::vector<std::pair<GFruit*, GFruit*>> pairs;
  for (int i = 0; i < 40; ++i) {
    const int kind = 1 + i % 8;
    const platform::Vector2 at{-4 + 2.0f * float(i % 5), -6 + 1.5f * float(i / 5)};
    GFruit& a = f.MakeFruit(kind, at);
    GFruit& b = f.MakeFruit(kind, {at.x, at.y + 0.2f});
    pairs.emplace_back(&a, &b);
  }
  f.InFrame([&] {
    for (auto [a, b] : pairs) {
      auto& ma = *a->gameObject().GetComponent<game::GFMarge>();
      ma.Merge(ma, *b->gameObject().GetComponent<game::GFMarge>());
    }
  });
  watch.Fresh();
  // The merges grow their fruits together, one merge time later: forty pops in one frame.
  bool burst = f.RunUntil(
      [&] {
        watch.Fresh();
        return watch.playsInLastLook() > 0;
      },
      1);
  ASSERT_TRUE(burst);
  EXPECT_EQ(watch.playsInLastLook(), 40u);
  auto voices = watch.mixer().PlayingVoices();
  EXPECT_LE(int(voices.size()), AudioModule::kMaxVoices);
  float summedGain = 0;
  int pops = 0;
  bool music = false;
  for (const auto& voice : voices) {
    if (voice.clip == SoundCues::MERGE) summedGain += voice.gain, ++pops;
    music = music || voice.clip == "Background";
  }
  EXPECT_TRUE(music); // the loop is never the one dropped
  EXPECT_EQ(pops, AudioModule::kMaxVoices - 1);
  EXPECT_GT(summedGain * SoundNamed(SoundCues::MERGE).clip->levelAt(0), 1); // would clip unlimited

  std::vector<float> out(size_t(0.3f * AudioModule::kSampleRate) * AudioModule::kChannels);
  watch.mixer().RenderOffline(out.data(), int(out.size() / AudioModule::kChannels));
  float peak = 0;
  int pinned = 0;
  for (float s : out) {
    peak = std::max(peak, std::fabs(s));
    if (std::fabs(s) >= 0.999f) ++pinned;
  }
  EXPECT_LE(peak, 1.0f);
  EXPECT_EQ(pinned, 0); // held under full scale by the limiter, not flattened at it
  EXPECT_GT(peak, 0.5f);
}

// A page loads the sounds after its first frame: the scene starts and a round plays without them,
// silent and with no warning; once the files are there the manager reads them, the music asked
// for at start-up begins, and the next drop is heard.
TEST(GameSceneSoundTest, SoundsThatArriveAfterTheSceneStartSilentAndPlayOnceRead) {
  testsupport::TempDir assets;
  const std::filesystem::path committed = platform::Resources::Root();
  std::filesystem::copy(committed / "Resources", assets.path() / "Resources",
                        std::filesystem::copy_options::recursive);
  struct Restore {
    ~Restore() {
      platform::Resources::SetRoot({});
      platform::Resources::SetSoundsArriveLater(false);
    }
  } restore;
  platform::Resources::SetRoot(assets.path());
  platform::Resources::SetSoundsArriveLater(true);

  GameSceneFixture f;
  VoiceWatch watch(f);
  for (const std::string& name : kAllSounds) EXPECT_FALSE(SoundNamed(name).clip) << name;
  f.StartRound();
  const platform::Vector2 at = f.ToScreen(f.dropper().nextGFruit->transform().position().xy());
  f.Press(at);
  f.Release(at);
  f.Seconds(1);
  EXPECT_TRUE(watch.Fresh().empty());
  EXPECT_FALSE(f.log().Contains("not found"));
  int read = -1;
  f.InFrame([&] { read = AudioManager::instance->LoadArrivedClips(); });
  EXPECT_EQ(read, 0); // nothing there yet

  // The short effects first, the music last, as a page's smaller files arrive first.
  std::filesystem::create_directories(assets.path() / "Audio");
  for (const std::string& name : kAllSounds)
    if (name != "Background")
      std::filesystem::copy_file(committed / "Audio" / (name + ".wav"),
                                 assets.path() / "Audio" / (name + ".wav"));
  f.InFrame([&] { read = AudioManager::instance->LoadArrivedClips(); });
  EXPECT_EQ(read, static_cast<int>(kAllSounds.size()) - 1);
  EXPECT_TRUE(watch.Fresh("Background").empty());
  std::filesystem::copy_file(committed / "Audio" / "Background.wav",
                             assets.path() / "Audio" / "Background.wav");
  f.InFrame([&] { read = AudioManager::instance->LoadArrivedClips(); });
  EXPECT_EQ(read, 1);
  EXPECT_FALSE(watch.Fresh("Background").empty()); // asked for at start-up, begun now
  for (const std::string& name : kAllSounds) EXPECT_TRUE(SoundNamed(name).clip) << name;
  f.InFrame([&] { read = AudioManager::instance->LoadArrivedClips(); });
  EXPECT_EQ(read, 0);
  EXPECT_TRUE(watch.Fresh("Background").empty()); // started once, not again

  ASSERT_TRUE(f.RunUntil([&] { return f.dropper().nextGFruit != nullptr; }, 3));
  const platform::Vector2 next = f.ToScreen(f.dropper().nextGFruit->transform().position().xy());
  f.Press(next);
  f.Release(next);
  EXPECT_TRUE(WaitForVoice(f, watch, SoundCues::DROP, 0.5f));
}

// A damaged file leaves its sound silent with a warning, and is not read again.
TEST(AudioManagerLateClipTest, ADamagedFileLeavesItsSoundSilent) {
  testsupport::TempDir folder;
  platform::Engine engine;
  engine.AddModule<AudioModule>(true);
  engine.BeginBuild();
  auto& m = engine.CreateObject("AudioManager").AddComponent<AudioManager>();
  game::Sound music;
  music.name = "Background";
  music.loop = true;
  music.clipFile = (folder.path() / "Background.wav").string();
  m.sounds.push_back(music);
  engine.EndBuild();
  testsupport::LogCapture log;
  engine.Frame(1.0f / 60);
  std::ofstream(folder.path() / "Background.wav") << "RIFF, but nothing a WAV holds";
  EXPECT_EQ(m.LoadArrivedClips(), 0);
  EXPECT_TRUE(log.Contains("Sound: Background stays silent"));
  EXPECT_FALSE(m.sounds[0].clip);
  EXPECT_FALSE(m.sounds[0].source->isPlaying());
  log.Clear();
  EXPECT_EQ(m.LoadArrivedClips(), 0);
  EXPECT_TRUE(log.lines().empty());
}

} // namespace

#include "app/AppMain.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "app/AppOptions.h"
#include "app/AutoPlayer.h"
#include "app/DataFolderClaim.h"
#include "app/GameTrace.h"
#include "app/RoundFigures.h"
#include "app/RunRecording.h"
#include "app/SolverCostReport.h"
#include "game/GameManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioModule.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/LogFile.h"
#include "platform/engine/Random.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/render/Texture.h"
#include "platform/render/Window.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/Resources.h"
#include "platform/ui/UIModule.h"
#include "scenes/GameValueTable.h"
#include "scenes/SceneCatalogue.h"

namespace fruitmerge {

namespace {

// CLOCK_BOOTTIME: the clock the kernel stamps a process's start with.
double BootSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Taken as main() begins, so that the start-up figure can also be told without the loading.
double& MainEnteredAt() {
  static double at = 0;
  return at;
}

// When the kernel started this process, on BootSeconds()'s clock, from /proc/self/stat. The kernel
// keeps it in whole clock ticks, rounded down; the start lies within one tick after it.
std::optional<double> ProcessStartedAt() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name in parentheses may hold spaces; the fields after it are plain.
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) // starttime is field 22
    if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
  long hz = sysconf(_SC_CLK_TCK);
  if (ticks == 0 || hz <= 0) return std::nullopt;
  return static_cast<double>(ticks) / static_cast<double>(hz);
}

// Where the start-up went, for the report: each step's end on BootSeconds()'s clock.
struct StartupSteps {
  double modules = 0; // from main: the display probe, the engine and its modules (the window)
  double scene = 0;   // the scene built: its objects, sprites and sounds
};

void ReportStartup(const StartupSteps& steps) {
  const double now = BootSeconds();
  const double sinceMain = (now - MainEnteredAt()) * 1000;
  if (auto started = ProcessStartedAt()) {
    // Counted from the tick the start was stamped with: at most one tick long, never short.
    std::printf("startup to first frame: %.1f ms (%.1f ms since main)\n", (now - *started) * 1000,
                sinceMain);
  } else {
    std::printf("startup to first frame: %.1f ms since main\n", sinceMain);
  }
  std::printf("startup steps: modules %.1f ms, scene %.1f ms, first frame %.1f ms\n",
              (steps.modules - MainEnteredAt()) * 1000, (steps.scene - steps.modules) * 1000,
              (now - steps.scene) * 1000);
  std::fflush(stdout);
}

// The high-water mark of the resident memory (VmHWM), in bytes; 0 when unknown.
long long PeakResidentBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

bool DisplayNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// A display named in the environment must also answer.
bool HasDisplay() { return DisplayNamed() && platform::Window::DisplayAvailable(); }

// The pictures are drawn for a phone's full screen; a smaller window keeps them at its scale.
platform::RenderOptions RenderOptionsFor(const AppOptions& o) {
  platform::RenderOptions render;
  render.headless = o.headless;
  render.width = o.screenWidth;
  render.height = o.screenHeight;
  render.screenshotPath = o.screenshot;
  render.softwareWithoutGpu = true;
  render.artWidth = 1080;
  render.artHeight = 1920;
  // The background alone takes longer to decode than the rest of the start-up: the first frame
  // shows the camera's colour where it will be, and the second frame shows it.
  render.firstFrameBeforePictures = true;
  return render;
}

// The first frame in a window draws the scene's UI pictures, the largest of which takes longer to
// decode than the rest of the start-up: loaded now, they are decoded (at the window's scale) on
// worker threads while the display is probed and the window opened. The scene then finds them in
// the sprite library.
void PrefetchUiPictures(const AppOptions& o) {
  const platform::RenderOptions render = RenderOptionsFor(o);
  platform::Texture::SetDrawScale(render.PictureScale(render.width, render.height));
  platform::Texture::SetDecodeAhead(true);
  try {
    platform::SpriteLibrary::LoadFolder("UI");
  } catch (const std::exception&) {
    // The scene loads them again and reports what is wrong.
  }
}

void InstallModules(platform::Engine& engine, const AppOptions& o) {
  engine.AddModule<platform::NetModule>();
  engine.AddModule<platform::Physics2DModule>();
  engine.AddModule<platform::RenderModule>(RenderOptionsFor(o));
  engine.AddModule<platform::UIModule>();
  engine.AddModule<platform::AudioModule>(o.headless);
  // Last: its step runs after the physics step it describes.
  if (!o.trace.empty()) engine.AddModule<GameTrace>(o.trace, o.traceEvery);
}

// The whole log goes to the data folder; the terminal keeps to warnings and errors unless asked.
std::unique_ptr<platform::LogFile> OpenLog(const AppOptions& o) {
  platform::Log::SetConsoleLevel(o.verbose ? platform::LogType::Info : platform::LogType::Warning);
  try {
    return std::make_unique<platform::LogFile>(
        std::filesystem::path(platform::DataFolder::persistentDataPath()) / "fruitmerge.log");
  } catch (const std::exception& e) {
    platform::Log::Warning(std::string("the log stays on the terminal only: ") + e.what());
    return nullptr;
  }
}

// A folder of its own for a replay, removed afterwards: a replayed round must neither read nor
// change the player's best score, switches or stored events.
class ReplayDataFolder {
public:
  ReplayDataFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fruitmerge-replay-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the replay");
    path_ = pattern;
  }
  ~ReplayDataFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ReplayDataFolder(const ReplayDataFolder&) = delete;
  ReplayDataFolder& operator=(const ReplayDataFolder&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// Takes a recording's run as this run's: its seed, screen and values; refuses another version's.
void TakeRecordedRun(AppOptions& o, const Recording& recording) {
  const RecordingHeader& h = recording.header();
  const std::string mine = platform::Application::version();
  if (h.version != mine) {
    if (!o.force)
      throw std::runtime_error("the recording " + o.replay + " was made by fruitmerge " +
                               h.version + ", this is fruitmerge " + mine +
                               ": its round may play differently here (--force plays it anyway)");
    platform::Log::Warning("replaying a recording of fruitmerge " + h.version + " in " + mine);
  }
  o.seed = h.seed;
  o.screenWidth = h.screenWidth;
  o.screenHeight = h.screenHeight;
  o.screenGiven = true;
  o.values = h.values;
  o.autoplay = false;
}

// The figures file is opened as the run starts, so that a name that cannot be written is said
// before the round is played, and written whole at the end.
class FiguresFile {
public:
  explicit FiguresFile(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_)
      throw std::runtime_error("cannot write the figures file " + path + ": " +
                               std::strerror(errno));
  }
  ~FiguresFile() {
    if (file_) std::fclose(file_);
  }
  FiguresFile(const FiguresFile&) = delete;
  FiguresFile& operator=(const FiguresFile&) = delete;
  void Write(const std::string& text) {
    const bool written = std::fputs(text.c_str(), file_) >= 0 && std::fputc('\n', file_) != EOF;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed)
      throw std::runtime_error("cannot write the figures file " + path_ + ": " +
                               std::strerror(errno));
  }

private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

uint64_t ChosenSeed(const AppOptions& o) {
  if (o.seed) return *o.seed;
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

int Run(AppOptions o) {
  std::optional<Recording> replay;
  std::unique_ptr<ReplayDataFolder> replayData;
  if (!o.replay.empty()) {
    replay = Recording::Load(o.replay);
    TakeRecordedRun(o, *replay);
    replayData = std::make_unique<ReplayDataFolder>();
    o.dataDir = replayData->path();
    // A replay is not play: the kit sends nothing and keeps nothing of it.
    tulvex::GameEventSender::ReportNothing(true);
  }
  if (!o.dataDir.empty()) platform::DataFolder::SetPath(o.dataDir, !replay);
  // Before anything reads it: a folder that cannot be used ends the run here, with a message.
  const DataFolderClaim dataFolder = DataFolderClaim::Take();
  const auto logFile = OpenLog(o);
  platform::Log::Info("fruitmerge " + platform::Application::version() + " starting");
  if (!o.assetsDir.empty()) {
    platform::Resources::SetRoot(o.assetsDir);
    platform::SpriteLibrary::SetRoot(o.assetsDir);
  }
  if (!o.headless && DisplayNamed()) PrefetchUiPictures(o);
  if (!o.headless && !HasDisplay()) {
    // Nothing could answer a click: the bot shows the game working instead, then the game exits.
    std::printf(replay ? "No display found: the replay plays headless.\n"
                       : "No display found: the bot plays one round headless.\n");
    std::fflush(stdout);
    o.headless = true;
    if (!o.autoplay && !replay) {
      o.autoplay = true;
      o.rounds = 1;
    }
    // Nothing is drawn: the pictures need not be decoded.
    platform::Texture::SetDecodeAhead(false);
    platform::Texture::SetDrawScale(1);
    platform::SpriteLibrary::ClearCache();
  }
  if (!o.screenGiven && o.headless) {
    o.screenWidth = 1080;
    o.screenHeight = 1920;
  }
  platform::Application::setHeadless(o.headless);
  // Nobody sees or hears a headless run: its pictures' pixels and its sounds' samples are read
  // only if something asks for them.
  platform::Texture::SetReadOnDemand(o.headless);
  platform::AudioClip::SetReadOnDemand(o.headless);
  // Every run has a seed, so that its recording can say which.
  const uint64_t seed = ChosenSeed(o);
  platform::Random::InitState(seed);
  scenes::CurrentGameValues() = o.values;
  if (replay) {
    for (const std::string& key : RecordedPreferenceKeys()) platform::Preferences::DeleteKey(key);
    for (const auto& [key, value] : replay->header().preferences)
      platform::Preferences::SetInt(key, value);
  }
  if (o.offline)
    platform::Reachability::SetForcedOffline(true);
  else if (o.online)
    platform::Reachability::SetOverride(
        platform::NetworkReachability::ReachableViaLocalAreaNetwork);

  // Simulated time: repeatable with a seed, and as fast as the frames can be made.
  const bool fixedStep = o.headless || o.fixedStep;
  platform::Engine engine;
  engine.simulatedRealtime = fixedStep;
  InstallModules(engine, o);
  std::unique_ptr<FiguresFile> figuresFile;
  RoundFigures* figures = nullptr;
  if (!o.figures.empty()) {
    figuresFile = std::make_unique<FiguresFile>(o.figures);
    figures = &engine.AddModule<RoundFigures>();
  }
  RunRecorder* recorder = nullptr;
  // After the window's module: they see its events of the frame.
  if (!o.record.empty()) {
    RecordingHeader header;
    header.version = platform::Application::version();
    header.seed = seed;
    header.screenWidth = o.screenWidth;
    header.screenHeight = o.screenHeight;
    header.window = !o.headless;
    header.fixedStep = fixedStep ? 1.0f / 60 : 0;
    header.values = o.values;
    for (const std::string& key : RecordedPreferenceKeys())
      if (platform::Preferences::HasKey(key))
        header.preferences[key] = platform::Preferences::GetInt(key);
    recorder = &engine.AddModule<RunRecorder>(o.record, header);
  }
  if (replay) engine.AddModule<ReplayModule>(*replay);
  StartupSteps steps;
  steps.modules = BootSeconds();
  scenes::RegisterAllScenes();
  engine.LoadScene(o.scene.empty() ? scenes::kGameScene : o.scene);
  steps.scene = BootSeconds();
  if (o.solverCost) StartSolverCostMeter();

  std::unique_ptr<AutoPlayer> bot;
  if (o.autoplay)
    bot = std::make_unique<AutoPlayer>(o.rounds, o.autoplayWaitEvery, seed ^ 0x9e3779b97f4a7c15ULL);

  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  const auto started = last;
  double simulated = 0;
  int frames = 0;
  double idleAfterInput = 0; // game seconds with no round running since the recorded input ended
  bool replayCut = false;
  while (!engine.quitRequested()) {
    if (replay && engine.frameCount >= replay->lastFrame()) break;
    if (replay && idleAfterInput >= Recording::kIdleSecondsAfterInput) {
      replayCut = true;
      break;
    }
    float dt;
    if (replay) {
      // The recorded steps; in a window at their pace.
      dt = replay->StepOf(engine.frameCount + 1);
      if (!o.headless) {
        last += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(dt));
        std::this_thread::sleep_until(last);
      }
    } else if (fixedStep) {
      dt = 1.0f / 60;
    } else {
      int fps = platform::Application::targetFrameRate();
      if (fps > 0) {
        auto next = last + std::chrono::duration<double>(1.0 / fps);
        std::this_thread::sleep_until(next);
      }
      auto now = clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    if (engine.inBackground()) {
      // Minimised or hidden: only the window's events are looked at, a few times a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      engine.Frame(dt);
      last = clock::now();
      continue;
    }
    if (bot) bot->BeforeFrame(engine);
    engine.Frame(dt);
    if (o.reportStartup && frames == 0) ReportStartup(steps);
    ++frames;
    if (bot) bot->AfterFrame(engine);
    if (recorder && !recorder->error().empty()) break;
    if (replay && engine.frameCount > replay->lastInputFrame()) {
      const bool running = game::GameManager::instant && game::GameManager::GameStart();
      idleAfterInput = running ? 0 : idleAfterInput + dt;
    }
    simulated += dt;
    double elapsed =
        fixedStep ? simulated : std::chrono::duration<double>(clock::now() - started).count();
    if (o.seconds > 0 && elapsed >= o.seconds) break;
    if (o.frames > 0 && frames >= o.frames) break;
    if (bot && bot->finished()) break;
  }
  engine.RaiseQuit();
  if (recorder) recorder->Finish();
  // A cut recording would replay as another round: the run fails.
  if (recorder && !recorder->error().empty()) throw std::runtime_error(recorder->error());
  if (bot) bot->PrintSummary();
  if (o.solverCost) PrintSolverCost();
  if (replay) {
    if (replayCut)
      std::printf("replay: the recorded input ended at frame %ld and no round has run since: "
                  "the replay ends there, not at the recorded end\n",
                  replay->lastInputFrame());
    std::printf("replay: %ld frames of %ld played, score %d\n", engine.frameCount,
                replay->lastFrame(), game::GameManager::instant ? game::GameManager::Score() : 0);
    std::fflush(stdout);
  }
  if (figures) {
    std::optional<RoundFigures::BotRound> round;
    if (bot && !bot->rounds().empty()) {
      const AutoPlayer::Round& r = bot->rounds().back();
      round = RoundFigures::BotRound{r.score, r.merges, r.dropped, r.seconds};
    }
    figuresFile->Write(figures->Json(round));
  }
  if (o.reportMemory) {
    std::printf("peak memory: %.1f MB\n", static_cast<double>(PeakResidentBytes()) / (1 << 20));
    std::fflush(stdout);
  }
  return 0;
}

} // namespace

int RunApp(int argc, char** argv) {
  MainEnteredAt() = BootSeconds();
  // A file size limit makes a write fail like a full disk, which the game survives; the signal
  // would end it instead.
  std::signal(SIGXFSZ, SIG_IGN);
  AppOptions options;
  try {
    options = AppOptions::Parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "fruitmerge: %s\n%s\n", e.what(), AppOptions::kHelpHint);
    return 2;
  }
  if (options.help) {
    std::printf("%s", AppOptions::Usage().c_str());
    return 0;
  }
  if (options.version) {
    std::printf("fruitmerge %s\n", platform::Application::version().c_str());
    return 0;
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fruitmerge: %s\n", e.what());
    return 1;
  }
}

} // namespace fruitmerge

// The game in a browser page: the same engine, modules and scene as the desktop program, with the
// browser's frame loop (one frame per animation frame) instead of a loop of our own. main returns
// at once; the engine lives on for as long as the page.
//
// Page arguments (from the page's query): --collector URL points the kit at another collector,
// for a local one on a free port; --scene PATH opens another scene (the physics playground);
// --seed N makes the fruits drawn repeatable; --verbose puts every log line on the console.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "game/AudioManager.h"
#include "platform/audio/AudioModule.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/LogFile.h"
#include "platform/engine/Random.h"
#include "platform/net/NetModule.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/render/RenderModule.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "platform/storage/web/BrowserStorage.h"
#include "platform/ui/UIModule.h"
#include "scenes/SceneCatalogue.h"

// Tells the page (and its tests) how far the game is: the first frame drawn, and frame times.
EM_JS(void, fruitmerge_report_frame, (double sinceNavigationMs, double frameMs, int fruits), {
  var g = Module.fruitmergeGame || (Module.fruitmergeGame = {frames: 0, firstFrameMs: 0,
                                                             frameMs: []});
  if (g.frames === 0) {
    g.firstFrameMs = sinceNavigationMs;
    if (Module.onFirstFrame) Module.onFirstFrame(sinceNavigationMs);
  }
  g.frames++;
  g.frameMs.push(frameMs);
  if (g.frameMs.length > 600) g.frameMs.shift();
  g.bodies = fruits;
});

// Tells the page that the game could not start, so that it shows why instead of "Loading…".
EM_JS(void, fruitmerge_report_start_failure, (const char* text), {
  var message = UTF8ToString(text);
  console.error("fruitmerge: " + message);
  if (Module.onStartFailure) Module.onStartFailure(message);
});

namespace {

struct WebGame {
  platform::Engine engine;
  std::unique_ptr<platform::LogFile> log;
  double lastMs = 0;
  bool paused = false;
  bool hidden = false;
  bool blurred = false;
};

WebGame* g_game = nullptr;

// The moving bodies of the physics world (the fruits), for the page's frame-time figures.
int CountFruits(platform::Engine& engine) {
  auto* physics = engine.GetModule<platform::Physics2DModule>();
  if (!physics) return 0;
  int n = 0;
  for (const b2Body* b = physics->world().GetBodyList(); b; b = b->GetNext())
    n += b->GetType() == b2_dynamicBody ? 1 : 0;
  return n;
}

void Frame() {
  WebGame& game = *g_game;
  const double now = emscripten_get_now();
  // A page brought back after a while would otherwise see the whole time away as one frame.
  const double dtMs = game.lastMs > 0 ? std::min(now - game.lastMs, 100.0) : 1000.0 / 60;
  game.lastMs = now;
  if (game.paused) return;
  try {
    game.engine.Frame(static_cast<float>(dtMs / 1000));
  } catch (const std::exception& e) {
    platform::Log::Error(std::string("frame failed: ") + e.what());
  }
  fruitmerge_report_frame(now, emscripten_get_now() - now, CountFruits(game.engine));
}

// The page hidden (another tab, the phone locked) or left for another window pauses the game, as
// an app sent to the background does; the data folder is saved then, for the page may never come
// back.
void UpdatePause() {
  WebGame& game = *g_game;
  const bool away = game.hidden || game.blurred;
  if (away == game.paused) return;
  game.paused = away;
  game.engine.RaisePause(away);
  if (away) platform::BrowserStorage::Persist();
  game.lastMs = 0;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  g_game->hidden = event->hidden != 0;
  UpdatePause();
  return EM_TRUE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
  g_game->blurred = type == EMSCRIPTEN_EVENT_BLUR;
  UpdatePause();
  return EM_TRUE;
}

// Points the kit's settings (read from the packed assets when the scene starts) at `url`.
void UseCollector(const std::string& url) {
  const auto path =
      platform::Resources::Root() / "Resources" / "TulvexEventSettingsPrototype.json";
  auto settings = nlohmann::json::parse(platform::AtomicFile::ReadText(path.string()));
  settings["EndPointUrlForDevelopment"] = url;
  settings["EndPointUrlForProduction"] = url;
  platform::AtomicFile::Write(path.string(), settings.dump(2), platform::AtomicFile::Durability::None);
}

void Start(int argc, char** argv) {
  std::string collector;
  std::string scene = scenes::kGameScene;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--collector" && i + 1 < argc) collector = argv[++i];
    else if (arg == "--scene" && i + 1 < argc) scene = argv[++i];
    else if (arg == "--seed" && i + 1 < argc) platform::Random::InitState(std::stoull(argv[++i]));
    else if (arg == "--verbose") verbose = true;
  }
  if (!collector.empty()) UseCollector(collector);
  // The page loads the sounds after the first frame and tells the game as they arrive.
  platform::Resources::SetSoundsArriveLater(true);
  platform::BrowserStorage::Install();

  g_game = new WebGame();
  WebGame& game = *g_game;
  platform::Log::SetConsoleLevel(verbose ? platform::LogType::Info : platform::LogType::Warning);
  try {
    game.log = std::make_unique<platform::LogFile>(
        std::filesystem::path(platform::DataFolder::persistentDataPath()) / "fruitmerge.log");
  } catch (const std::exception& e) {
    platform::Log::Warning(std::string("the log stays on the console only: ") + e.what());
  }
  platform::Log::Info("fruitmerge " + platform::Application::version() + " starting in a page");

  platform::Engine& engine = game.engine;
  engine.AddModule<platform::NetModule>();
  engine.AddModule<platform::Physics2DModule>();
  platform::RenderOptions render; // the canvas's size on the page decides
  engine.AddModule<platform::RenderModule>(render);
  engine.AddModule<platform::UIModule>();
  engine.AddModule<platform::AudioModule>(false);
  scenes::RegisterAllScenes();
  engine.LoadScene(scene);

  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, &OnVisibility);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, &OnFocus);
  emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, &OnFocus);
  // 0: at the browser's animation frames.
  emscripten_set_main_loop(&Frame, 0, EM_FALSE);
}

} // namespace

// Called by the page when it has written sound files into the assets folder: the sound manager
// reads those it was waiting for. Returns how many it read.
extern "C" EMSCRIPTEN_KEEPALIVE int fruitmerge_sounds_arrived() {
  try {
    return game::AudioManager::instance ? game::AudioManager::instance->LoadArrivedClips() : 0;
  } catch (const std::exception& e) {
    platform::Log::Error(std::string("the sounds that arrived could not be read: ") + e.what());
    return 0;
  }
}

int main(int argc, char** argv) {
  try {
    Start(argc, argv);
  } catch (const std::exception& e) {
    fruitmerge_report_start_failure(e.what());
    return 1;
  }
  return 0;
}

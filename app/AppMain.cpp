#include "app/AppMain.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "app/AppOptions.h"
#include "app/AutoPlayer.h"
#include "platform/audio/AudioModule.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "platform/ui/UIModule.h"
#include "scenes/SceneCatalogue.h"

namespace fruitmerge {

namespace {

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A display named in the environment must also answer.
  return ((x && *x) || (wayland && *wayland)) && platform::Window::DisplayAvailable();
}

void InstallModules(platform::Engine& engine, const AppOptions& o) {
  engine.AddModule<platform::NetModule>();
  engine.AddModule<platform::Physics2DModule>();
  platform::RenderOptions render;
  render.headless = o.headless;
  render.width = o.screenWidth;
  render.height = o.screenHeight;
  render.screenshotPath = o.screenshot;
  engine.AddModule<platform::RenderModule>(render);
  engine.AddModule<platform::UIModule>();
  engine.AddModule<platform::AudioModule>(o.headless);
}

int Run(AppOptions o) {
  if (!o.headless && !HasDisplay()) {
    std::printf("No display found: running headless.\n");
    std::fflush(stdout);
    o.headless = true;
  }
  if (!o.screenGiven && o.headless) {
    o.screenWidth = 1080;
    o.screenHeight = 1920;
  }
  platform::Application::setHeadless(o.headless);
  if (!o.dataDir.empty()) platform::DataFolder::SetPath(o.dataDir);
  if (!o.assetsDir.empty()) {
    platform::Resources::SetRoot(o.assetsDir);
    platform::SpriteLibrary::SetRoot(o.assetsDir);
  }
  if (o.seed) platform::Random::InitState(*o.seed);
  if (o.offline) platform::Reachability::SetForcedOffline(true);

  platform::Engine engine;
  engine.simulatedRealtime = o.headless;
  InstallModules(engine, o);
  scenes::RegisterAllScenes();
  engine.LoadScene(o.scene.empty() ? scenes::kGameScene : o.scene);

  std::unique_ptr<AutoPlayer> bot;
  if (o.autoplay) bot = std::make_unique<AutoPlayer>(o.rounds);

  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  const auto started = last;
  double simulated = 0;
  while (!engine.quitRequested()) {
    float dt;
    if (o.headless) {
      dt = 1.0f / 60; // simulated time: repeatable with a seed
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
    if (bot) bot->BeforeFrame(engine);
    engine.Frame(dt);
    if (bot) bot->AfterFrame(engine);
    simulated += dt;
    double elapsed = o.headless ? simulated : std::chrono::duration<double>(clock::now() - started).count();
    if (o.seconds > 0 && elapsed >= o.seconds) break;
    if (bot && bot->finished()) break;
  }
  engine.RaiseQuit();
  if (bot) bot->PrintSummary();
  return 0;
}

} // namespace

int RunApp(int argc, char** argv) {
  AppOptions options;
  try {
    options = AppOptions::Parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "fruitmerge: %s\n%s", e.what(), AppOptions::Usage());
    return 2;
  }
  if (options.help) {
    std::printf("%s", AppOptions::Usage());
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

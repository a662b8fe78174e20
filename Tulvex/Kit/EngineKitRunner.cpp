#include <stdexcept>

#include "Tulvex/Kit/KitRunner.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace tulvex {
namespace {

// Switches the statistics on before the first frame, once every object of a scene being built
// is awake, as a game manager's Start does.
class KitStatisticsStarter : public platform::Component {
public:
  KitObjects objects;
  LogLevel logLevel = LogLevel::Release;
  int32_t criticalFps = 30;
  void Start() override { objects.InitStatistics(logLevel, criticalFps); }
};

class EngineKitRunner final : public KitRunner {
public:
  explicit EngineKitRunner(const Options& options) : KitRunner(options.appId) {
    platform::Engine& engine = platform::Engine::Current();
    objects_ = KitObjects::Create();
    if (!options.startStatistics) return;
    const int32_t criticalFps = options.criticalFps.value_or(30);
    if (engine.building()) {
      // The scene's hooks wait for its build to close; the sender is not awake yet.
      auto& starter = objects_.graph->gameObject().AddComponent<KitStatisticsStarter>();
      starter.objects = objects_;
      starter.logLevel = LogLevelOf(options);
      starter.criticalFps = criticalFps;
    } else {
      objects_.InitStatistics(LogLevelOf(options), criticalFps);
    }
  }

  void Run(std::function<void(KitObjects&)> call) override {
    if (running()) call(objects_);
  }

  // Frames are the host's: the posts start now and are answered in its next frames.
  bool Flush(std::chrono::milliseconds) override {
    if (!running()) return false;
    GameEventSender& sender = objects_.RequireSender();
    sender.SendWaitingNow();
    return sender.NothingWaiting();
  }

  void Pause(bool paused) override {
    if (!running()) return;
    if (GameEventSender* sender = objects_.Sender()) sender->OnApplicationPause(paused);
    if (auto* graph = objects_.graph.get()) graph->OnApplicationPause(paused);
  }

  void Shutdown(std::chrono::milliseconds flushTimeout) override {
    if (!running()) return;
    Flush(flushTimeout);
    running_ = false;
    platform::Engine* engine = platform::Engine::TryCurrent();
    if (!engine) return;
    // The sender's and the graph's own teardown writes what waits and the statistics.
    for (platform::Component* c : {static_cast<platform::Component*>(objects_.graph.get()),
                                   static_cast<platform::Component*>(objects_.sender.get())})
      if (c) engine->Destroy(c->gameObject());
  }

  ApplicationGraph* graph() const override { return objects_.graph.get(); }

  std::string installationId() const override {
    GameEventSender* sender = objects_.Sender();
    try {
      return sender ? sender->InstallationId() : std::string();
    } catch (const std::runtime_error&) {
      return {}; // not set up (yet)
    }
  }

private:
  KitObjects objects_;
};

} // namespace

std::shared_ptr<KitRunner> MakeEngineKitRunner(const Options& options) {
  if (!platform::Engine::TryCurrent())
    throw std::invalid_argument("[Tulvex] Loop::CurrentEngine needs a running platform::Engine");
  return std::make_shared<EngineKitRunner>(options);
}

} // namespace tulvex

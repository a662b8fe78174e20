/*
 * Builds an engine with the game scene loaded, drives it frame by frame and tears it down again
 * for one test at a time. The constructor sets the process-wide state first (data folder, network,
 * input, random seed, preferences), then adds the modules and loads the scene. Input and queued
 * actions only wait until a frame runs, so the helpers that need a result, such as TapObject and
 * InFrame, run that frame themselves. The destructor destroys the engine before it checks the
 * game's static pointers and resets the shared state.
 */
#include "support/GameSceneFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "game/AudioManager.h"
#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "game/HandeTouch.h"
#include "platform/audio/AudioModule.h"
#include "platform/engine/Application.h"
#include "platform/engine/InputQueue.h"
#include "platform/engine/Random.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderModule.h"
#include "platform/sdk/FB.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIModule.h"
#include "scenes/GameSceneValues.h"
#include "scenes/SceneCatalogue.h"

namespace testsupport {

using namespace platform;

namespace {

// Runs the fixture's queued actions among the frame ticks.
class FrameHook : public Component {
public:
  // Points at the fixture's own queue and is set right after the component is added, before the
  // first frame ticks it.
  std::vector<std::function<void()>>* actions = nullptr;
  void Update() override {
    // The queue is emptied before anything runs, so an action that queues another does not change
    // the list being walked; the new one waits for the next frame.
    auto now = std::move(*actions);
    actions->clear();
    for (auto& a : now) a();
  }
};

} // namespace

GameSceneFixture::GameSceneFixture(Options options) {
  DataFolder::SetPath(options.dataFolder ? *options.dataFolder : dataDir_.path());
  Reachability::SetForcedOffline(true);
  InputQueue::Instance().Clear();
  FB::Reset();
  Random::InitState(options.seed);
  Application::setHeadless(!options.window);
  Preferences::Reload();
  // Written after the reload, so the value lands in the preferences of the folder chosen above,
  // and before the scene loads.
  if (options.storedBestScore) Preferences::SetInt("bestScore", *options.storedBestScore);
  if (options.beforeLoad) options.beforeLoad();

  engine_.emplace();
  engine_->AddModule<NetModule>();
  engine_->AddModule<Physics2DModule>();
  RenderOptions render;
  render.headless = !options.window;
  render.width = options.width;
  render.height = options.height;
  engine_->AddModule<RenderModule>(render);
  engine_->AddModule<UIModule>();
  engine_->AddModule<AudioModule>(true);
  engine_->simulatedRealtime = true;
  scenes::RegisterAllScenes();
  engine_->LoadScene(options.scene.empty() ? scenes::kGameScene : options.scene);
  // The hook keeps the address of inFrame_, which holds because the fixture can be neither copied
  // nor moved.
  engine_->CreateObject("TestFrameHook").AddComponent<FrameHook>().actions = &inFrame_;
  Frames(1);
}

GameSceneFixture::~GameSceneFixture() {
  // Reset by hand because members are destroyed only after this body, and the checks below need
  // the engine gone. The log capture, the queue and the temporary folder are still alive while it
  // shuts down.
  engine_.reset();
  // Nothing of this scene may be left for the next one.
  EXPECT_EQ(game::GameManager::instant, nullptr);
  EXPECT_EQ(game::GFruitCreator::_instant, nullptr);
  EXPECT_EQ(game::AudioManager::instance, nullptr);
  // Here the exception is the expected result: it shows that no sender is registered any more.
  EXPECT_THROW(tulvex::GameEventSender::Instance(), std::invalid_argument);
  InputQueue::Instance().Clear();
  FB::Reset();
  Reachability::SetForcedOffline(false);
  DataFolder::SetPath({});
}

// These accessors look the object up on every call and hold nothing, so they follow the scene as
// it is now. They need a loaded scene that has these objects.
game::GameManager& GameSceneFixture::manager() { return *game::GameManager::instant; }
game::GFruitCreator& GameSceneFixture::dropper() {
  return *Object("GFruitCreator").GetComponent<game::GFruitCreator>();
}
game::GBowl& GameSceneFixture::bowl() { return *Object("Bowl").GetComponent<game::GBowl>(); }
game::DeathZone& GameSceneFixture::zone() { return *bowl().deathZone; }
game::GameUI& GameSceneFixture::ui() { return *manager().gameUi; }
game::HandeTouch& GameSceneFixture::touch() { return *dropper().touchHande; }

GameObject& GameSceneFixture::Object(const std::string& name) {
  GameObject* o = engine_->Find(name);
  if (!o) throw std::runtime_error("no shown object named " + name);
  return *o;
}

void GameSceneFixture::Frames(int n, float dt) {
  for (int i = 0; i < n; ++i) engine_->Frame(dt);
}

void GameSceneFixture::Seconds(float seconds, float dt) {
  // The small margin absorbs rounding in the summed frame times. Without it, a sum that ends a
  // hair short of the target would cost one frame more.
  const double until = engine_->time + seconds - 1e-6;
  while (engine_->time < until) engine_->Frame(dt);
}

// The condition is tested before the first frame and again after the last one, so one that already
// holds runs no frame, and one that comes true on the final frame still counts.
bool GameSceneFixture::RunUntil(const std::function<bool()>& done, float maxSeconds, float dt) {
  const double until = engine_->time + maxSeconds;
  while (!done()) {
    if (engine_->time >= until) return false;
    engine_->Frame(dt);
  }
  return true;
}

// The action has run by the time this returns, so a lambda may capture the caller's locals by
// reference, as MakeFruit does.
void GameSceneFixture::InFrame(std::function<void()> action) {
  inFrame_.push_back(std::move(action));
  Frames(1);
}

void GameSceneFixture::Press(Vector2 screen) {
  InputQueue::Instance().PushPointer(PointerInput::Kind::Down, screen);
}
void GameSceneFixture::Move(Vector2 screen) {
  InputQueue::Instance().PushPointer(PointerInput::Kind::Move, screen);
}
void GameSceneFixture::Release(Vector2 screen) {
  InputQueue::Instance().PushPointer(PointerInput::Kind::Up, screen);
}

Vector2 GameSceneFixture::ToScreen(Vector2 world) const {
  Vector3 s = Camera::main()->WorldToScreenPoint({world.x, world.y, 0});
  return {s.x, s.y};
}

Vector2 GameSceneFixture::ScreenCentreOf(const std::string& objectName) {
  // Laid out first, so that the centre reflects the present layout and not that of the last frame.
  UIModule::LayoutAll();
  return RectTransform::Get(Object(objectName)).GetScreenRect().center();
}

void GameSceneFixture::TapObject(const std::string& objectName) {
  Vector2 c = ScreenCentreOf(objectName);
  Press(c);
  Release(c);
  Frames(1);
}

void GameSceneFixture::StartRound() {
  // Counted before the tap, so that the line of an earlier round is not taken for this one: with
  // one round logged, the wait below needs a second line.
  const int rounds = log_.Count("Playing Round");
  TapObject(engine_->Find("StartButton") ? "StartButton" : "RestartButton");
  const bool ready = RunUntil(
      [&] {
        // The log line alone is not enough: the fruit appears later, and it must exist before
        // started() can be asked.
        return log_.Count("Playing Round") > rounds && dropper().nextGFruit &&
               dropper().nextGFruit->started();
      },
      scenes::game_values::kStartDelay + scenes::game_values::kDelayToCreateFruit + 1);
  if (!ready) throw std::runtime_error("the round did not start");
}

game::GFruit& GameSceneFixture::MakeFruit(int kind, Vector2 world) {
  game::GFruit* made = nullptr;
  InFrame([&] { made = &game::GFruitCreator::CreateFruit(kind, world); });
  return *made;
}

game::GFruit& GameSceneFixture::DropFruit(int kind, Vector2 world) {
  game::GFruit& fruit = MakeFruit(kind, world);
  fruit.Throw();
  return fruit;
}

void GameSceneFixture::SaveScreenshot(const std::string& path) {
  engine_->GetModule<RenderModule>()->SaveScreenshot(path);
}

std::vector<game::GFruit*> GameSceneFixture::Fruits() const {
  return engine_->FindObjectsOfType<game::GFruit>();
}

} // namespace testsupport

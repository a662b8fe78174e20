#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"

#include <stdexcept>
#include <utility>

#include "Tulvex/Core/Precondition.h"
#include "Tulvex/GameEvent/Catalogue/AdsEventStrategyImpl.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataManagerImpl.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/sdk/FB.h"

namespace tulvex {
namespace {

// The graph whose manager the live sender was last given. The sender outlives scenes, so the
// graph that goes away takes its manager back instead of leaving the sender a dangling one.
const ApplicationGraph* g_managerGiver = nullptr;

// A scene reference as a weak pointer to one of its interfaces; none once destroyed.
template <class I, class T> std::weak_ptr<I> WeakTo(const platform::Ref<T>& ref) {
  if (!ref) return {};
  return std::weak_ptr<I>(ref.weak());
}

GameEventSender* LiveSender() {
  try {
    return &GameEventSender::Instance();
  } catch (const std::invalid_argument&) {
    return nullptr;
  }
}

} // namespace

ApplicationGraph::~ApplicationGraph() { ReleaseSender(); }

GameEventSender* ApplicationGraph::GetGameEventSender() const {
  if (GameEventSender* own = _gameEventSender.get()) return own;
  // Set in the scene, then gone: a later copy of the sender removes itself at once. One never set
  // stays a fault of the scene.
  const std::weak_ptr<GameEventSender>& set = _gameEventSender.weak();
  const bool everSet = set.owner_before(std::weak_ptr<GameEventSender>{}) ||
                       std::weak_ptr<GameEventSender>{}.owner_before(set);
  return everSet ? LiveSender() : nullptr;
}

void ApplicationGraph::Init(LogLevel logLevel, int32_t criticalFpsLimit) {
  _criticalFpsLimit = criticalFpsLimit;

  // A second Init replaces the store and the manager: the sender lets go of the old manager
  // before it goes, and what the old store still waits to write goes out first.
  ReleaseSender();
  FlushStorage();
  auto storage = std::make_shared<ProtoDataStorageFile>(this);
  _protoDataStorage = storage;

  _protoDataManager = std::make_shared<ProtoDataManagerImpl>(
      storage, WeakTo<FpsManager>(_fpsManager), this, logLevel);

  Precondition::CheckNotNull(_protoTimeManager);
  _protoTimeManager->Init(*storage, logLevel);

  _protoDataManager->Init(WeakTo<ProtoTimeManager>(_protoTimeManager));

  GameEventSender* sender = GetGameEventSender();
  Precondition::CheckNotNull(sender);
  sender->Init(_protoDataManager.get());
  g_managerGiver = this;

  _adsEventStrategy =
      std::make_unique<AdsEventStrategyImpl>(WeakTo<IGameEventSender>(platform::RefTo(sender)));

  _canSendCriticalFpsLimit = true;

  if (!_fpsHandler) {
    // Holds the graph weakly: the monitor may outlive it.
    _fpsHandler = FpsEventHandler([graph = platform::RefTo(this)](int32_t fps) {
      if (ApplicationGraph* g = graph.get()) g->FpsUpdatedEvent(fps);
    });
    _fpsManager->AddFpsEventHandler(_fpsHandler);
  }

  if (platform::FB::IsInitialized()) {
    platform::FB::ActivateApp();
  } else {
    platform::FB::Init([] { platform::FB::ActivateApp(); });
  }

  _init = true;
}

platform::TaskHandle ApplicationGraph::StartCoroutineTask(platform::Task coroutineToStart) {
  return StartCoroutine(std::move(coroutineToStart));
}

void ApplicationGraph::StopCoroutineTask(platform::TaskHandle coroutineToStop) {
  if (platform::Engine::TryCurrent()) StopCoroutine(coroutineToStop);
}

void ApplicationGraph::Update() {
  if (_init) _adsEventStrategy->UpdateTime(platform::Time::deltaTime());
}

void ApplicationGraph::OnApplicationPause(bool paused) {
  if (paused) FlushStorage();
}

void ApplicationGraph::OnApplicationQuit() { FlushStorage(); }

void ApplicationGraph::OnDestroy() {
  if (_fpsHandler)
    if (FpsManagerBehavior* fps = _fpsManager.get()) fps->RemoveFpsEventHandler(_fpsHandler);
  ReleaseSender();
  FlushStorage();
}

void ApplicationGraph::FpsUpdatedEvent(int32_t fps) {
  if (fps < _criticalFpsLimit && _canSendCriticalFpsLimit) {
    if (GameEventSender* sender = GetGameEventSender()) sender->SendCriticalFramerateEvent();
    _canSendCriticalFpsLimit = false;
    StartCoroutine(WaitBeforeSendingCriticalFrameRateEvent());
  }
}

platform::Task ApplicationGraph::WaitBeforeSendingCriticalFrameRateEvent() {
  co_await platform::WaitForSeconds{5.0f};
  _canSendCriticalFpsLimit = true;
}

void ApplicationGraph::FlushStorage() {
  if (_protoDataStorage) _protoDataStorage->Flush();
}

void ApplicationGraph::ReleaseSender() {
  if (g_managerGiver != this) return;
  g_managerGiver = nullptr;
  if (GameEventSender* sender = GetGameEventSender()) sender->Init(nullptr);
}

} // namespace tulvex

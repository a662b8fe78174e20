#pragma once

#include <cstdint>
#include <memory>

#include "Tulvex/Core/CoroutineLauncher.h"
#include "Tulvex/Core/LogLevel.h"
#include "Tulvex/GameEvent/Catalogue/AdsEventStrategy.h"
#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/FpsManager.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataManager.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"

namespace tulvex {

class ProtoDataStorageFile;

// Switches the kit on: Init creates the statistics store and manager, starts the time tracker,
// hands the manager to the event sender, creates the advert strategy, reports critical
// frame-rate drops (at most one per 5 s of game time) and starts the social SDK. It also runs
// the kit's tasks as their CoroutineLauncher, and has the store write a waiting hand-over when
// the app is paused or quits, or the graph goes away.
class ApplicationGraph : public platform::Component, public CoroutineLauncher {
public:
  // Set by the scene before Init; never changed afterwards.
  platform::Ref<GameEventSender> _gameEventSender;
  platform::Ref<ProtoTimeManagerBehavior> _protoTimeManager;
  platform::Ref<FpsManagerBehavior> _fpsManager;

  ~ApplicationGraph() override;

  // Errors of the wiring (a missing reference: "Object is null") reach the caller, and the
  // graph then stays uninitialised.
  void Init(LogLevel logLevel, int32_t criticalFpsLimit);

  // None before Init.
  ProtoDataManager* GetProtoDataManager() const { return _protoDataManager.get(); }
  // The scene's sender; when that one removed itself as a duplicate (the scene was opened again),
  // the sender that lives on, through which every event goes. None when there is neither.
  GameEventSender* GetGameEventSender() const;
  FpsManager* GetFpsManager() const { return _fpsManager.get(); }
  // None before Init.
  AdsEventStrategy* GetAdsStrategy() const { return _adsEventStrategy.get(); }

  platform::TaskHandle StartCoroutineTask(platform::Task coroutineToStart) override;
  void StopCoroutineTask(platform::TaskHandle coroutineToStop) override;

  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

private:
  void FpsUpdatedEvent(int32_t fps);
  platform::Task WaitBeforeSendingCriticalFrameRateEvent();
  void FlushStorage();
  void ReleaseSender();

  std::shared_ptr<ProtoDataManager> _protoDataManager;
  std::unique_ptr<AdsEventStrategy> _adsEventStrategy;
  bool _init = false;
  int32_t _criticalFpsLimit = 0;
  bool _canSendCriticalFpsLimit = false;
  std::shared_ptr<ProtoDataStorageFile> _protoDataStorage;
  // The identity under which FpsUpdatedEvent is subscribed.
  FpsEventHandler _fpsHandler;
};

} // namespace tulvex

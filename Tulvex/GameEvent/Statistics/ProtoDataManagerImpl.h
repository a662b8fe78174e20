#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Tulvex/Core/CoroutineLauncher.h"
#include "Tulvex/Core/LogLevel.h"
#include "Tulvex/GameEvent/Statistics/FpsManager.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataManager.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorage.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManager.h"
#include "Tulvex/GameEvent/Statistics/TrackingLevelStatus.h"
#include "platform/engine/Task.h"
#include "platform/storage/StatsMap.h"

namespace tulvex {

// Keeps the player's statistics, enforces the order start / pause / resume / stop of a level,
// drives the time tracker accordingly, and hands its persistent values to the store every five
// seconds of game time. Refused calls throw std::runtime_error with the kit's texts and change
// nothing.
//
// The frame-rate monitor and the time tracker are scene components that the manager does not
// own, so it holds them weakly; one that has gone counts as missing ("Object is null"). The
// launcher is the manager's owner and outlives it.
class ProtoDataManagerImpl : public ProtoDataManager {
public:
  // Throws std::runtime_error("Object is null") for the first missing collaborator.
  ProtoDataManagerImpl(std::shared_ptr<ProtoDataStorage> storage,
                       std::weak_ptr<FpsManager> fpsManager, CoroutineLauncher* coroutineLauncher,
                       LogLevel logLevel);
  ~ProtoDataManagerImpl() override;
  ProtoDataManagerImpl(const ProtoDataManagerImpl&) = delete;
  ProtoDataManagerImpl& operator=(const ProtoDataManagerImpl&) = delete;

  void Init(std::weak_ptr<ProtoTimeManager> protoTimeManager) override;
  void StartLevel() override;
  void StopLevel() override;
  void PauseLevel() override;
  void ResumeLevel() override;
  int32_t GetNbPlayedGames() override;
  float GetCurrentLevelTime() override;
  float GetTotalPlayedTime() override;
  float GetTotalAppTime() override;
  void AddObstacle(int32_t nbObstacle) override;
  int32_t GetLevelNbObstacle() override { return _levelObstacle; }
  int32_t GetTotalNbObstacle() override;
  void AddBonus(int32_t nbBonus) override;
  int32_t GetLevelNbBonus() override { return _levelBonus; }
  int32_t GetTotalNbBonus() override;
  void SetLevelScore(int32_t score) override;
  int32_t GetLevelScore() override { return _levelScore; }
  void SetLevelProgress(float progress) override;
  float GetLevelProgress() override { return _levelProgress; }
  void ChangeSoftCurrencyBalance(int32_t currencyChange) override;
  int32_t GetSoftCurrencyBalance() override;
  int32_t GetFps() override;

  TrackingLevelStatus GetTrackingLevelStatus() const { return _trackingLevelStatus; }

private:
  platform::Task SaveDataRoutine();
  ProtoTimeManager& TimeManager() const;
  void CheckLevelStarted() const;
  void Log(const std::string& line) const;
  int32_t GetInt(const char* key) const;
  void PutInt(const char* key, int32_t value);
  void PutFloat(const char* key, float value);

  std::shared_ptr<ProtoDataStorage> _storage;
  std::weak_ptr<FpsManager> _fpsManager;
  CoroutineLauncher* _coroutineLauncher;
  LogLevel _logLevel;
  platform::StatsMap _dataDictionary;
  std::weak_ptr<ProtoTimeManager> _timeManager;
  TrackingLevelStatus _trackingLevelStatus = TrackingLevelStatus::Stopped;
  int32_t _levelBonus = 0;
  int32_t _levelObstacle = 0;
  int32_t _levelScore = 0;
  float _levelProgress = 0;
  // Kept only so that the routine, which refers to this manager, is stopped with it.
  platform::TaskHandle _saveDataRoutine;
};

} // namespace tulvex

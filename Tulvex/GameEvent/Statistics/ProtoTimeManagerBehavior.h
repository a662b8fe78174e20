#pragma once

#include "Tulvex/GameEvent/Sender/LogLevel.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManager.h"
#include "platform/engine/Component.h"

namespace tulvex {

// The time tracker on its scene object: each frame adds the scaled frame time to the durations
// being tracked. Which durations run is decided by the statistics manager.
class ProtoTimeManagerBehavior : public platform::Component, public ProtoTimeManager {
public:
  void Init(ProtoDataStorage& protoDataStorage, LogLevel logLevel) override;
  // Each needs Init first: std::runtime_error otherwise, with nothing changed or logged.
  void StartTrackingAppTime() override;
  void StartTrackingLevelTime() override;
  void StopTrackingLevelTime() override;
  void PauseTrackingLevelTime() override;
  void ResumeTrackingLevelTime() override;
  float GetCurrentLevelTime() const override { return _levelTime; }
  float GetTotalAppTime() const override { return _totalAppTime; }
  float GetTotalPlayedTime() const override { return _totalPlayedTime; }

  void Update() override;

private:
  void CheckIfInit() const;
  void Message(const char* text) const;

  float _totalAppTime = 0;
  float _totalPlayedTime = 0;
  float _levelTime = 0;
  bool _init = false;
  LogLevel _logLevel = LogLevel::Debug;
  bool _trackAppTime = false;
  bool _trackLevel = false;
};

} // namespace tulvex

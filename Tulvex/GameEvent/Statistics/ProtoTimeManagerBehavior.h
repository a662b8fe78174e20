#pragma once

#include "Tulvex/Core/LogLevel.h"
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
  float GetCurrentLevelTime() const override { return static_cast<float>(_levelTime); }
  float GetTotalAppTime() const override { return static_cast<float>(_totalAppTime); }
  float GetTotalPlayedTime() const override { return static_cast<float>(_totalPlayedTime); }

  void Update() override;

private:
  void CheckIfInit() const;
  void Message(const char* text) const;

  // Summed in double, handed out and stored as the 32-bit floats the file holds: a float to which
  // a frame's 1/60 s is added stops growing at 2^19 s (six days of play), the double does not,
  // so the stored totals keep growing to the float's own precision.
  double _totalAppTime = 0;
  double _totalPlayedTime = 0;
  double _levelTime = 0;
  bool _init = false;
  LogLevel _logLevel = LogLevel::Debug;
  bool _trackAppTime = false;
  bool _trackLevel = false;
};

} // namespace tulvex

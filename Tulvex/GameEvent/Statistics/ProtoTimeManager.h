#pragma once

#include "Tulvex/Core/LogLevel.h"

namespace tulvex {

class ProtoDataStorage;

// Measures app time, played time and the current level's time in seconds of scaled game time.
class ProtoTimeManager {
public:
  virtual ~ProtoTimeManager() = default;
  // Takes the totals saved by earlier runs; the store is not kept.
  virtual void Init(ProtoDataStorage& protoDataStorage, LogLevel logLevel) = 0;
  virtual void StartTrackingAppTime() = 0;
  virtual void StartTrackingLevelTime() = 0;
  virtual void StopTrackingLevelTime() = 0;
  virtual void PauseTrackingLevelTime() = 0;
  virtual void ResumeTrackingLevelTime() = 0;
  virtual float GetCurrentLevelTime() const = 0;
  virtual float GetTotalAppTime() const = 0;
  virtual float GetTotalPlayedTime() const = 0;
};

} // namespace tulvex

#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"

#include <stdexcept>
#include <string>
#include <variant>

#include "Tulvex/GameEvent/Statistics/ProtoDataConstants.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorage.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

namespace tulvex {
namespace {

// A missing key gives 0, as when nothing has been saved yet.
float SavedSeconds(const platform::StatsMap& saved, const char* key) {
  for (const auto& [name, value] : saved) {
    if (name != key) continue;
    if (const float* seconds = std::get_if<float>(&value)) return *seconds;
    throw std::runtime_error(std::string("[ProtoTime] The saved ") + key +
                             " is an integer, not a float");
  }
  return 0;
}

} // namespace

void ProtoTimeManagerBehavior::Init(ProtoDataStorage& protoDataStorage, LogLevel logLevel) {
  const platform::StatsMap saved = protoDataStorage.GetSavedDatas();
  // Both totals are read into locals first, so a throw on the second leaves the tracker unchanged.
  const float totalAppTime = SavedSeconds(saved, ProtoDataConstants::TotalAppTime);
  const float totalPlayedTime = SavedSeconds(saved, ProtoDataConstants::TotalPlayedTime);
  _totalAppTime = totalAppTime;
  _totalPlayedTime = totalPlayedTime;
  _logLevel = logLevel;
  _init = true;
}

void ProtoTimeManagerBehavior::StartTrackingAppTime() {
  CheckIfInit();
  Message("[ProtoTime] Start tracking app time");
  _trackAppTime = true;
}

void ProtoTimeManagerBehavior::StartTrackingLevelTime() {
  CheckIfInit();
  Message("[ProtoTime] Start tracking level time");
  _trackLevel = true;
  // Only a start clears the level time; a resume keeps it, so 10 seconds before a pause and 5
  // after make 15.
  _levelTime = 0;
}

void ProtoTimeManagerBehavior::StopTrackingLevelTime() {
  CheckIfInit();
  Message("[ProtoTime] Stop tracking level time");
  // The level time stays readable until the next start.
  _trackLevel = false;
}

void ProtoTimeManagerBehavior::PauseTrackingLevelTime() {
  CheckIfInit();
  Message("[ProtoTime] Pause tracking level time");
  _trackLevel = false;
}

void ProtoTimeManagerBehavior::ResumeTrackingLevelTime() {
  CheckIfInit();
  Message("[ProtoTime] Resume tracking level time");
  _trackLevel = true;
}

void ProtoTimeManagerBehavior::Update() {
  const double delta = platform::Time::deltaTime();
  if (_trackAppTime) _totalAppTime += delta;
  if (_trackLevel) {
    _levelTime += delta;
    _totalPlayedTime += delta;
  }
}

void ProtoTimeManagerBehavior::CheckIfInit() const {
  if (!_init)
    throw std::runtime_error(
        "ProtoTimeManager should be initialized before calling any method, make sure to call "
        "Init()");
}

void ProtoTimeManagerBehavior::Message(const char* text) const {
  if (_logLevel == LogLevel::Debug) platform::Log::Info(text);
}

} // namespace tulvex

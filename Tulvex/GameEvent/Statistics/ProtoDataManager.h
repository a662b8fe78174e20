#pragma once

#include <cstdint>
#include <memory>

namespace tulvex {

class ProtoTimeManager;

// The kit's record of the player: games played, times, obstacles, bonuses, soft currency, and
// the values of the level being played.
class ProtoDataManager {
public:
  virtual ~ProtoDataManager() = default;
  // The time tracker must have had its own Init. Starts app-time tracking and the periodic save.
  virtual void Init(std::weak_ptr<ProtoTimeManager> protoTimeManager) = 0;
  virtual void StartLevel() = 0;
  virtual void StopLevel() = 0;
  virtual void PauseLevel() = 0;
  virtual void ResumeLevel() = 0;
  virtual int32_t GetNbPlayedGames() = 0;
  virtual float GetCurrentLevelTime() = 0;
  virtual float GetTotalPlayedTime() = 0;
  virtual float GetTotalAppTime() = 0;
  virtual void AddObstacle(int32_t nbObstacle) = 0;
  virtual int32_t GetLevelNbObstacle() = 0;
  virtual int32_t GetTotalNbObstacle() = 0;
  virtual void AddBonus(int32_t nbBonus) = 0;
  virtual int32_t GetLevelNbBonus() = 0;
  virtual int32_t GetTotalNbBonus() = 0;
  virtual void SetLevelScore(int32_t score) = 0;
  virtual int32_t GetLevelScore() = 0;
  virtual void SetLevelProgress(float progress) = 0;
  virtual float GetLevelProgress() = 0;
  virtual void ChangeSoftCurrencyBalance(int32_t currencyChange) = 0;
  virtual int32_t GetSoftCurrencyBalance() = 0;
  virtual int32_t GetFps() = 0;
};

} // namespace tulvex

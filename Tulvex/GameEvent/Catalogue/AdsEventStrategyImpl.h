#pragma once

#include <memory>

#include "Tulvex/GameEvent/Catalogue/AdsEventStrategy.h"

namespace tulvex {

class IGameEventSender;

// Reports an advert display only once 30 seconds of frame time have gathered since the start or
// since the last report; an earlier request is dropped, not deferred.
class AdsEventStrategyImpl : public AdsEventStrategy {
public:
  static constexpr float MIN_TIME_BEFORE_DISPLAYING_ADS = 30.0f;

  // The sender is a scene component and is held weakly. Throws std::runtime_error("Object is
  // null") when it is missing, here or when a report is due.
  explicit AdsEventStrategyImpl(std::weak_ptr<IGameEventSender> gameEventSender);

  void SendAdEventIfAppropriate() override;
  void UpdateTime(float timeInSec) override;

  float GetCurrentAccumulatedTime() const { return _currentAccumulatedTime; }

private:
  std::weak_ptr<IGameEventSender> _gameEventSender;
  float _currentAccumulatedTime = 0;
};

} // namespace tulvex

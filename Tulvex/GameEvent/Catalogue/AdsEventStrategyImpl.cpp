/*
 * Adds up the time passed to UpdateTime and forwards a request to the sender once enough has
 * gathered.
 */
#include "Tulvex/GameEvent/Catalogue/AdsEventStrategyImpl.h"

#include <utility>

#include "Tulvex/Core/Precondition.h"
#include "Tulvex/GameEvent/Sender/IGameEventSender.h"

namespace tulvex {

AdsEventStrategyImpl::AdsEventStrategyImpl(std::weak_ptr<IGameEventSender> gameEventSender) {
  Precondition::CheckNotNull(gameEventSender);
  _gameEventSender = std::move(gameEventSender);
}

void AdsEventStrategyImpl::UpdateTime(float timeInSec) { _currentAccumulatedTime += timeInSec; }

void AdsEventStrategyImpl::SendAdEventIfAppropriate() {
  if (_currentAccumulatedTime < MIN_TIME_BEFORE_DISPLAYING_ADS) return;
  // Starts again from zero without carrying the surplus: a request at 45 seconds leaves 0, not 15,
  // and one at 29 never gets here.
  _currentAccumulatedTime = 0;
  auto sender = _gameEventSender.lock();
  Precondition::CheckNotNull(sender);
  sender->SendAdDisplayed();
}

} // namespace tulvex

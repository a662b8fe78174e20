#pragma once

namespace tulvex {

// Decides when an advert display is reported.
class AdsEventStrategy {
public:
  virtual ~AdsEventStrategy() = default;
  virtual void SendAdEventIfAppropriate() = 0;
  virtual void UpdateTime(float timeInSec) = 0;
};

} // namespace tulvex

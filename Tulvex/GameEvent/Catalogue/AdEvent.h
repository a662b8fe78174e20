#pragma once

#include <string>

namespace tulvex {

// One advert display, as a serializable record.
class AdEvent {
public:
  AdEvent(std::string advertiser, std::string metaPlacementName, std::string placementId,
          std::string type);

  // {"advertiser":...,"metaplacement":...,"placement":...,"type":...}, compact.
  std::string ToJSONString() const;

  std::string advertiser;
  std::string metaplacement;
  std::string placement;
  std::string type;
};

} // namespace tulvex

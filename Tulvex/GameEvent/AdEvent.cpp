/*
 * Carries four strings about one advert and writes them out as a JSON object, adding the keys in a
 * fixed order.
 */
#include "Tulvex/GameEvent/AdEvent.h"

#include <utility>

#include "platform/json/JsonValue.h"

namespace tulvex {

AdEvent::AdEvent(std::string advertiserName, std::string metaPlacementName, std::string placementId,
                 std::string adType)
    : advertiser(std::move(advertiserName)), metaplacement(std::move(metaPlacementName)),
      placement(std::move(placementId)), type(std::move(adType)) {}

// Reads the public members at call time, so changes made after construction show up in the text.
std::string AdEvent::ToJSONString() const {
  platform::JsonValue json = platform::JsonValue::Object();
  json.Add("advertiser", advertiser);
  json.Add("metaplacement", metaplacement);
  json.Add("placement", placement);
  json.Add("type", type);
  return json.ToJson();
}

} // namespace tulvex

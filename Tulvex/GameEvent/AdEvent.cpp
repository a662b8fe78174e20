#include "Tulvex/GameEvent/AdEvent.h"

#include <utility>

#include "platform/json/JsonValue.h"

namespace tulvex {

AdEvent::AdEvent(std::string advertiser, std::string metaPlacementName, std::string placementId,
                 std::string type)
    : advertiser(std::move(advertiser)), metaplacement(std::move(metaPlacementName)),
      placement(std::move(placementId)), type(std::move(type)) {}

std::string AdEvent::ToJSONString() const {
  platform::JsonValue json = platform::JsonValue::Object();
  json.Add("advertiser", advertiser);
  json.Add("metaplacement", metaplacement);
  json.Add("placement", placement);
  json.Add("type", type);
  return json.ToJson();
}

} // namespace tulvex

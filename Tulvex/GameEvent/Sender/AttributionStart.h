#pragma once

#include <string>

#include "Tulvex/GameEvent/Sender/GameEventSettings.h"

namespace tulvex {

// What the sender does for attribution at each start: the attribution SDK started with the
// settings' developer key and this installation as its customer, and the value of the "app_ids"
// event that names the app to the endpoint. Needs no engine and no server.
class AttributionStart {
public:
  AttributionStart() = delete;

  // Throws std::runtime_error when the settings carry no developer key.
  static void StartSdk(const GameEventSettings& settings, const std::string& installationId);
  // {"app_key": the prototype key, "bundle": the app's identifier, "event_sdk_version": the
  // sender's version}, as JSON text.
  static std::string AppIdsValue(const GameEventSettings& settings);
};

} // namespace tulvex

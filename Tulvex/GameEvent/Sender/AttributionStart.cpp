/*
 * Configures and starts the AppsFlyer SDK and, independently of that, builds the JSON text that
 * identifies the app; both work from the settings passed in.
 */
#include "Tulvex/GameEvent/Sender/AttributionStart.h"

#include <stdexcept>

#include "Tulvex/GameEvent/Sender/GameEventInfos.h"
#include "platform/engine/Application.h"
#include "platform/json/JsonValue.h"
#include "platform/sdk/AppsFlyer.h"

namespace tulvex {

void AttributionStart::StartSdk(const GameEventSettings& settings,
                                const std::string& installationId) {
  platform::AppsFlyer::setIsDebug(false);
  const auto& config = settings.AppsFlyerConfig;
  // Tested before initSDK, so a missing key throws with nothing but the debug flag set.
  if (!config || !config->AppsFlyerDevKey)
    throw std::runtime_error(
        "AppsFlyer Dev Key is missing, check value into AppsFlyerSettings (ScripatableObject)");
  // The app id matters only on Apple devices; the settings carry it for them.
  platform::AppsFlyer::initSDK(*config->AppsFlyerDevKey, config->AppleAppId);
  // Set before startSDK so that the first launch reported already carries the installation id.
  platform::AppsFlyer::setCustomerUserId(installationId);
  platform::AppsFlyer::startSDK();
}

// The result travels as a string value inside an event, so Event::ToJson escapes its quotes once
// more.
std::string AttributionStart::AppIdsValue(const GameEventSettings& settings) {
  platform::JsonValue value = platform::JsonValue::Object();
  value.Add("app_key", settings.PrototypeKey);
  value.Add("bundle", platform::Application::identifier());
  value.Add("event_sdk_version", GameEventInfos::GAME_EVENT_SENDER_VERSION);
  return value.ToJson();
}

} // namespace tulvex

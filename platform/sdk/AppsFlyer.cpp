/*
 * Records each SDK call in one process-wide Record and imitates the start-up sequence. initSDK has
 * to come before startSDK, and only a successful start lets getAppsFlyerId return an id.
 */
#include "platform/sdk/AppsFlyer.h"

#include "platform/engine/Log.h"
#include "platform/engine/Random.h"

namespace platform {
namespace {

AppsFlyer::Record& Current() {
  static AppsFlyer::Record record;
  return record;
}

// Made on first request and kept outside Record, which is why Reset does not change it.
const std::string& ProcessDeviceId() {
  static const std::string id = NewUuidV4();
  return id;
}

} // namespace

void AppsFlyer::setIsDebug(bool isDebug) {
  Current().calls.push_back("setIsDebug");
  Current().isDebug = isDebug;
}

void AppsFlyer::initSDK(const std::string& devKey, const std::string& appId) {
  Current().calls.push_back("initSDK");
  Current().devKey = devKey;
  Current().appId = appId;
}

void AppsFlyer::setCustomerUserId(const std::string& id) {
  Current().calls.push_back("setCustomerUserId");
  Current().customerUserId = id;
}

void AppsFlyer::startSDK() {
  Current().calls.push_back("startSDK");
  // Tests presence, not content, so an empty key still counts as initialised. The refused call has
  // already been recorded.
  if (!Current().devKey) {
    Log::Warning("[AppsFlyer] startSDK called before initSDK: not started");
    return;
  }
  Current().started = true;
}

std::optional<std::string> AppsFlyer::getAppsFlyerId() {
  if (!Current().started) return std::nullopt;
  return ProcessDeviceId();
}

const AppsFlyer::Record& AppsFlyer::State() { return Current(); }

void AppsFlyer::Reset() { Current() = Record{}; }

} // namespace platform

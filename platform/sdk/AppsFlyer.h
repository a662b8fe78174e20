#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Desktop stand-in for the mobile attribution SDK: it records what the app asked of it and sends
// nothing anywhere. Its device id exists once the SDK has been initialised and started.
class AppsFlyer {
public:
  static void setIsDebug(bool isDebug);
  static void initSDK(const std::string& devKey, const std::string& appId);
  static void setCustomerUserId(const std::string& id);
  // Starts the SDK; without a prior initSDK it stays stopped and says so in the log.
  static void startSDK();
  // None until started; then one random id for the life of the process.
  static std::optional<std::string> getAppsFlyerId();

  // What the app has called, for tests.
  struct Record {
    std::vector<std::string> calls; // method names in call order
    bool isDebug = false;
    std::optional<std::string> devKey;
    std::optional<std::string> appId;
    std::optional<std::string> customerUserId;
    bool started = false;
  };
  static const Record& State();
  // Forgets every call and stops the SDK; the process's device id stays the same.
  static void Reset();
};

} // namespace platform

#include "Tulvex/GameEvent/Sender/AttributionStart.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/engine/Application.h"
#include "platform/sdk/AppsFlyer.h"

using platform::AppsFlyer;
using tulvex::AttributionStart;
using tulvex::GameEventSettings;

namespace {

struct AttributionStartTest : ::testing::Test {
  void SetUp() override { AppsFlyer::Reset(); }
  void TearDown() override {
    AppsFlyer::Reset();
    platform::Application::SetIdentity("", "");
  }
  // Passing nullopt gives a configuration without a developer key, a different case from default
  // settings, where no configuration is assigned at all.
  static GameEventSettings WithKey(std::optional<std::string> devKey) {
    GameEventSettings settings;
    settings.AppsFlyerConfig = tulvex::AppsFlyerVariables{};
    settings.AppsFlyerConfig->AppsFlyerDevKey = std::move(devKey);
    settings.AppsFlyerConfig->AppleAppId = "id42";
    settings.PrototypeKey = "proto-key";
    return settings;
  }
};

TEST_F(AttributionStartTest, TheSdkStartsWithTheKeyAndThisInstallationAsItsCustomer) {
  AttributionStart::StartSdk(WithKey("dev-key"), "install-1");
  const AppsFlyer::Record& sdk = AppsFlyer::State();
  // The whole list is compared, so order counts: the customer id must be set before startSDK.
  EXPECT_EQ(sdk.calls,
            (std::vector<std::string>{"setIsDebug", "initSDK", "setCustomerUserId", "startSDK"}));
  EXPECT_FALSE(sdk.isDebug);
  EXPECT_EQ(sdk.devKey, "dev-key");
  EXPECT_EQ(sdk.appId, "id42");
  EXPECT_EQ(sdk.customerUserId, "install-1");
  EXPECT_TRUE(sdk.started);
}

TEST_F(AttributionStartTest, WithoutADeveloperKeyTheStartFailsAndTheSdkStaysStopped) {
  for (const GameEventSettings& settings : {WithKey(std::nullopt), GameEventSettings{}}) {
    AppsFlyer::Reset();
    EXPECT_THROW(AttributionStart::StartSdk(settings, "install-1"), std::runtime_error);
    EXPECT_FALSE(AppsFlyer::State().started);
  }
}

TEST_F(AttributionStartTest, AppIdsNameTheKeyTheAppAndTheSenderVersionInThisOrder) {
  platform::Application::SetIdentity("com.example.other", "2.0");
  const std::string value = AttributionStart::AppIdsValue(WithKey("dev-key"));
  // Compared as text, because comparing parsed JSON objects would not show the order of the keys.
  EXPECT_EQ(value, R"({"app_key":"proto-key","bundle":"com.example.other",)"
                   R"("event_sdk_version":"0.02.05"})");
}

} // namespace

/*
 * Checks that the AppsFlyer wrapper records its calls and settings, and gives out an id only
 * between a valid start and a reset. The calls must run in order, initSDK before startSDK. State
 * is static, so the fixture resets it on both sides of each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdk/AppsFlyer.h"
#include "support/LogCapture.h"

using namespace platform;

namespace {

class AppsFlyerTest : public ::testing::Test {
protected:
  void SetUp() override { AppsFlyer::Reset(); }
  void TearDown() override { AppsFlyer::Reset(); }
};

TEST_F(AppsFlyerTest, RecordsTheStartAndHasAnIdOnlyOnceStarted) {
  AppsFlyer::setIsDebug(false);
  AppsFlyer::initSDK("devkey0123456789abcdef", "");
  AppsFlyer::setCustomerUserId("install-1");
  EXPECT_FALSE(AppsFlyer::getAppsFlyerId());
  AppsFlyer::startSDK();

  const auto& state = AppsFlyer::State();
  // The exact list also shows that the refused id request above is not recorded as a call.
  EXPECT_EQ(state.calls,
            (std::vector<std::string>{"setIsDebug", "initSDK", "setCustomerUserId", "startSDK"}));
  EXPECT_FALSE(state.isDebug);
  EXPECT_EQ(state.devKey, "devkey0123456789abcdef");
  EXPECT_EQ(state.appId, "");
  EXPECT_EQ(state.customerUserId, "install-1");
  EXPECT_TRUE(state.started);

  auto id = AppsFlyer::getAppsFlyerId();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 36u);
  EXPECT_EQ(AppsFlyer::getAppsFlyerId(), id);

  // A reset forgets the calls, but the device keeps its id for the process.
  AppsFlyer::Reset();
  EXPECT_TRUE(AppsFlyer::State().calls.empty());
  EXPECT_FALSE(AppsFlyer::getAppsFlyerId());
  AppsFlyer::initSDK("", "");
  AppsFlyer::startSDK();
  // The same id returns after a new start, so it lives outside the state that Reset clears.
  EXPECT_EQ(AppsFlyer::getAppsFlyerId(), id);
}

TEST_F(AppsFlyerTest, StartingBeforeInitialisingLeavesTheSdkStopped) {
  // Capturing has to begin before the call, as the refusal is reported through the log and not by
  // an exception.
  testsupport::LogCapture log;
  AppsFlyer::startSDK();
  EXPECT_FALSE(AppsFlyer::State().started);
  EXPECT_FALSE(AppsFlyer::getAppsFlyerId());
  EXPECT_TRUE(log.Contains("startSDK called before initSDK"));
}

} // namespace

/*
 * Checks how an advertising identifier is fetched from the platform, kept, and handed to callers.
 * Each test sets the platform's answer through its test hooks, asks, lets engine frames run, and
 * compares the collected callbacks, and mostly the platform's request count too. The hooks and the
 * cache are static state that would carry over from one test to the next, so the fixture clears
 * both before and after each test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Sender/AdvertisingIdUtils.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Engine.h"
#include "platform/storage/DataFolder.h"
#include "support/TempDir.h"

using platform::AdvertisingId;
using tulvex::AdvertisingIdUtils;

namespace {

class AdvertisingIdUtilsTest : public ::testing::Test {
protected:
  AdvertisingIdUtilsTest() {
    platform::DataFolder::SetPath(dir.path());
    AdvertisingId::ResetTestHooks();
    AdvertisingIdUtils::ResetCache();
  }
  ~AdvertisingIdUtilsTest() override {
    AdvertisingId::ResetTestHooks();
    AdvertisingIdUtils::ResetCache();
    platform::DataFolder::SetPath({});
  }
  // Returns the answers that came during the call and the given frames. With 0 frames only an
  // answer given within the call itself can appear. The callback holds a reference to the local
  // vector, so an answer must not arrive after the return.
  std::vector<std::optional<std::string>> Ask(int frames = 3) {
    std::vector<std::optional<std::string>> answers;
    AdvertisingIdUtils::GetAsyncAdvertisingId(
        [&answers](const std::optional<std::string>& id) { answers.push_back(id); });
    for (int i = 0; i < frames; ++i) engine.Frame(1.0f / 60);
    return answers;
  }
  // Declared before the engine, so it is destroyed after it and the folder outlasts the engine.
  testsupport::TempDir dir;
  platform::Engine engine;
};

TEST_F(AdvertisingIdUtilsTest, AnIdentifierIsAskedForOnceAndThenGivenAtOnce) {
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{"ad-1", true, ""});
  EXPECT_EQ(Ask(), (std::vector<std::optional<std::string>>{"ad-1"}));
  EXPECT_EQ(AdvertisingId::requestCount(), 1);
  std::vector<std::optional<std::string>> atOnce;
  AdvertisingIdUtils::GetAsyncAdvertisingId(
      [&](const std::optional<std::string>& id) { atOnce.push_back(id); });
  EXPECT_EQ(atOnce, (std::vector<std::optional<std::string>>{"ad-1"})); // within the call
  EXPECT_EQ(AdvertisingId::requestCount(), 1);
}

TEST_F(AdvertisingIdUtilsTest, AnEmptyIdentifierIsCachedButNoneIsNot) {
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{std::nullopt, false, "no id"});
  EXPECT_EQ(Ask(), (std::vector<std::optional<std::string>>{std::nullopt}));
  // The missing identifier was not kept, so this second request reaches the platform and makes the
  // count 2. The empty string is a value like others: Ask(0) below gets it without a third
  // request.
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{"", false, ""});
  EXPECT_EQ(Ask(), (std::vector<std::optional<std::string>>{""}));
  EXPECT_EQ(AdvertisingId::requestCount(), 2);
  EXPECT_EQ(Ask(0), (std::vector<std::optional<std::string>>{""}));
  EXPECT_EQ(AdvertisingId::requestCount(), 2);
}

TEST_F(AdvertisingIdUtilsTest, TwoRequestsBeforeTheAnswerBothGoToThePlatform) {
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{"ad-2", true, ""});
  std::vector<std::string> got;
  // No frame runs between the two calls, so the first has no answer to leave in the cache for the
  // second.
  for (int i = 0; i < 2; ++i)
    AdvertisingIdUtils::GetAsyncAdvertisingId(
        [&](const std::optional<std::string>& id) { got.push_back(id.value_or("none")); });
  EXPECT_EQ(AdvertisingId::requestCount(), 2);
  for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60);
  EXPECT_EQ(got, (std::vector<std::string>{"ad-2", "ad-2"}));
}

TEST_F(AdvertisingIdUtilsTest, APlatformThatNeverAnswersNeverCallsBack) {
  AdvertisingId::SetNeverAnswer(true);
  EXPECT_TRUE(Ask(30).empty());
}

} // namespace

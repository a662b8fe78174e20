/*
 * Checks that Facebook initialisation finishes on an engine frame rather than inside Init, and
 * that activations count only after that. The state is static and reset around each test, while
 * the fixture's engine supplies the frames that deliver the completion.
 */
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/sdk/FB.h"
#include "support/LogCapture.h"

using namespace platform;

namespace {

class FBTest : public ::testing::Test {
protected:
  void SetUp() override { FB::Reset(); }
  void TearDown() override { FB::Reset(); }
  Engine engine;
};

TEST_F(FBTest, InitCompletesOnTheNextFrameThenActivationCounts) {
  int completed = 0;
  FB::Init([&] {
    EXPECT_TRUE(FB::IsInitialized()); // already initialised when the handler runs
    ++completed;
    FB::ActivateApp();
  });
  EXPECT_FALSE(FB::IsInitialized());
  EXPECT_EQ(completed, 0);
  engine.Frame(1.0f / 60);
  EXPECT_TRUE(FB::IsInitialized());
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(FB::activationCount(), 1);
  EXPECT_EQ(FB::initCount(), 1);
  // A second frame shows that the handler is delivered once and not repeated.
  engine.Frame(1.0f / 60);
  EXPECT_EQ(completed, 1);

  FB::ActivateApp();
  EXPECT_EQ(FB::activationCount(), 2);
}

TEST_F(FBTest, ActivationBeforeInitIsRefused) {
  testsupport::LogCapture log;
  FB::ActivateApp();
  EXPECT_EQ(FB::activationCount(), 0);
  EXPECT_TRUE(log.Contains("[FB] ActivateApp called before the SDK was initialised"));
  FB::Init({}); // no handler is fine
  engine.Frame(1.0f / 60);
  EXPECT_TRUE(FB::IsInitialized());
}

TEST_F(FBTest, ResetDropsACompletionStillOnItsWay) {
  bool completed = false;
  FB::Init([&] { completed = true; });
  // The completion is already queued, so Reset must cancel it as well as clear the state;
  // otherwise the next frame would initialise the SDK again.
  FB::Reset();
  engine.Frame(1.0f / 60);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(FB::IsInitialized());
  EXPECT_EQ(FB::initCount(), 0);
}

} // namespace

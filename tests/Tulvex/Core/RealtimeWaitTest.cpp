/*
 * Checks that `RealtimeWait` follows real time, counted from its construction, even while the time
 * scale is zero. The coroutines write the frame on which they wake into `woke`, and the tests
 * drive time by hand with frames of fixed length.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Tulvex/Core/RealtimeWait.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"

namespace {

constexpr float kFrame = 0.125f; // exact in binary, so real time adds up without rounding

class RealtimeWaitTest : public ::testing::Test {
protected:
  platform::Task WaitReal(float seconds) {
    co_await tulvex::RealtimeWait(seconds);
    woke.push_back(platform::Time::frameCount());
  }
  // The negative frame number tells this wait's entries apart from those of `WaitReal` in the
  // shared list.
  platform::Task WaitScaled(float seconds) {
    co_await platform::WaitForSeconds{seconds};
    woke.push_back(-platform::Time::frameCount());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }

  testsupport::LogCapture log;
  platform::Engine engine;
  platform::Component& owner = engine.CreateObject("owner").AddComponent<platform::Component>();
  std::vector<long> woke;
};

TEST_F(RealtimeWaitTest, RunsOutOnRealTimeWhileTheGameIsPaused) {
  platform::Time::setTimeScale(0);
  owner.StartCoroutine(WaitReal(0.5f));
  owner.StartCoroutine(WaitScaled(0.5f));
  Frames(3);
  EXPECT_TRUE(woke.empty());
  Frames(1);
  EXPECT_EQ(woke, std::vector<long>{4}) << "0.5 s of real time after 4 frames of 0.125 s";
  Frames(20);
  EXPECT_EQ(woke, std::vector<long>{4}) << "the scaled wait stands still";
}

// Eight frames have passed before the wait is made. Only the two after it count: 0.125 s is too
// short, 0.25 s is enough.
TEST_F(RealtimeWaitTest, CountsFromWhenItIsMade) {
  Frames(8); // one second of real time has passed
  tulvex::RealtimeWait wait(0.25f);
  EXPECT_TRUE(wait.keepWaiting());
  Frames(1);
  EXPECT_TRUE(wait.keepWaiting());
  Frames(1);
  EXPECT_FALSE(wait.keepWaiting());
}

TEST_F(RealtimeWaitTest, AWaitThatHasRunOutDoesNotSuspend) {
  owner.StartCoroutine(WaitReal(0));
  EXPECT_EQ(woke, std::vector<long>{0});
}

} // namespace

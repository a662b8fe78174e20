/*
 * Checks the frame-rate monitor: how it turns frame times into a whole number, and how it calls
 * its handlers. A simulated engine supplies each frame's length, so the rates are exact and no
 * real time passes. Each frame updates the average over the last twenty frames and then passes it
 * to the handlers in the list. The later tests change that list between frames, from inside a
 * handler and from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"

using tulvex::FpsEventHandler;
using tulvex::FpsManagerBehavior;

namespace {

// The order of the members matters: fps is created from engine and refers to a component inside
// it, so engine must be declared first.
class FpsManagerBehaviorTest : public ::testing::Test {
protected:
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
  testsupport::LogCapture log;
  platform::Engine engine;
  FpsManagerBehavior& fps = engine.CreateObject("fps").AddComponent<FpsManagerBehavior>();
};

std::vector<float> Repeat(int n, float dt) { return std::vector<float>(n, dt); }
std::vector<float> Join(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FpsManagerBehaviorWindowTest, AveragesTheLastTwentyFramesAndTruncatesTheSum) {
  struct Case {
    const char* what;
    std::vector<float> deltas;
    int32_t fps;
  };
  const Case cases[] = {
      {"no frame yet", {}, 0},
      {"one frame", {1.0f / 60}, 60},
      {"a full window after 30 frames", Repeat(30, 1.0f / 60), 60},
      {"three frames", {1 / 59.9f, 1 / 60.2f, 1 / 60.1f}, 60},
      {"599.8 truncates to 599 before the division", Repeat(20, 1 / 29.99f), 29},
      {"a steady 30 fps reads 30 although 1/30 s is stored a little long", Repeat(20, 1.0f / 30),
       30},
      {"just under 30 fps reads 29", Repeat(20, 1 / 29.999f), 29},
      {"the window slides", Join(Join(Repeat(20, 1.0f / 60), Repeat(19, 0.1f)), {1.0f / 200}),
       (19 * 10 + 200) / 20},
  };
  testsupport::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each case starts with an empty window, so no frames carry over from the
    // case before.
    platform::Engine engine;
    auto& fps = engine.CreateObject("fps").AddComponent<FpsManagerBehavior>();
    for (float dt : c.deltas) engine.Frame(dt);
    EXPECT_EQ(fps.GetFps(), c.fps);
  }
}

TEST_F(FpsManagerBehaviorTest, APauseWithTimeScaleZeroSaturatesUntilItLeavesTheWindow) {
  Frames(5, 1.0f / 60);
  platform::Time::setTimeScale(0);
  engine.Frame(1.0f / 60);
  // With time standing still the frame's rate has no finite value, so the sum is held at the
  // largest int32_t instead of overflowing. It is divided by 6 because only six frames have run.
  EXPECT_EQ(fps.GetFps(), std::numeric_limits<int32_t>::max() / 6);
  Frames(30, 1.0f / 60);
  EXPECT_EQ(fps.GetFps(), std::numeric_limits<int32_t>::max() / 20) << "about 107 million";
  platform::Time::setTimeScale(1);
  // 19 normal frames still leave one paused frame in the window of twenty, and that one is enough
  // to hold the sum at its limit. The next frame pushes it out.
  Frames(19, 1.0f / 60);
  EXPECT_EQ(fps.GetFps(), std::numeric_limits<int32_t>::max() / 20) << "one paused frame left";
  engine.Frame(1.0f / 60);
  EXPECT_EQ(fps.GetFps(), 60);
}

TEST_F(FpsManagerBehaviorTest, HandlersAreCalledPerAdditionInOrderAndRemovedFromTheLatest) {
  std::vector<std::string> calls;
  FpsEventHandler a([&](int32_t v) { calls.push_back("a" + std::to_string(v)); });
  FpsEventHandler b([&](int32_t v) { calls.push_back("b" + std::to_string(v)); });
  FpsEventHandler stranger([&](int32_t) { calls.push_back("stranger"); });

  fps.AddFpsEventHandler(a);
  fps.AddFpsEventHandler(b);
  fps.AddFpsEventHandler(a);
  engine.Frame(1.0f / 50);
  EXPECT_EQ(calls, (std::vector<std::string>{"a50", "b50", "a50"}));

  calls.clear();
  // The list is a, b, a. Removing takes away one entry, searching from the end, so a, b is left;
  // taking the first would leave b, a.
  fps.RemoveFpsEventHandler(a);
  fps.RemoveFpsEventHandler(stranger); // not there: nothing happens
  engine.Frame(1.0f / 50);
  EXPECT_EQ(calls, (std::vector<std::string>{"a50", "b50"})) << "the later a went";

  calls.clear();
  // A copy counts as the same handler, so a caller need not keep the very object it added.
  FpsEventHandler copyOfA = a;
  fps.RemoveFpsEventHandler(copyOfA);
  fps.RemoveFpsEventHandler(b);
  engine.Frame(1.0f / 50);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(fps.GetFps(), 50) << "computed with nobody listening";
}

TEST_F(FpsManagerBehaviorTest, AHandlerChangingTheListDuringAFrameSeesItFromTheNextFrame) {
  int late = 0;
  FpsEventHandler lateHandler([&](int32_t) { ++late; });
  // Declared before it is given its function, because that function refers to the variable in
  // order to remove itself.
  FpsEventHandler self;
  self = FpsEventHandler([&](int32_t) {
    fps.AddFpsEventHandler(lateHandler);
    fps.RemoveFpsEventHandler(self);
  });
  fps.AddFpsEventHandler(self);
  engine.Frame(1.0f / 60);
  // The handler was added while this frame's calls were under way, so it has to wait for the next
  // one.
  EXPECT_EQ(late, 0);
  engine.Frame(1.0f / 60);
  EXPECT_EQ(late, 1);
}

TEST_F(FpsManagerBehaviorTest, SubscriptionsFromManyThreadsAreNotLost) {
  constexpr int kThreads = 4, kEach = 200;
  std::atomic<int> calls{0};
  std::vector<std::vector<FpsEventHandler>> handlers(kThreads);
  // The handlers are all made before the threads start. Each thread then reads only its own list,
  // and the monitor's list is the one thing they contend for.
  for (auto& list : handlers)
    for (int i = 0; i < kEach; ++i) list.emplace_back([&](int32_t) { ++calls; });

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (auto& h : handlers[t]) fps.AddFpsEventHandler(h);
      // Half of each thread's handlers go again, racing the others' additions.
      for (int i = 0; i < kEach; i += 2) fps.RemoveFpsEventHandler(handlers[t][i]);
    });
  for (auto& t : threads) t.join();

  engine.Frame(1.0f / 60);
  // 4 threads add 200 each and take back every second one, so 800 - 400 = 400 remain, each called
  // once. A lost addition would lower the count and a lost removal would raise it.
  EXPECT_EQ(calls.load(), kThreads * kEach / 2);
}

} // namespace

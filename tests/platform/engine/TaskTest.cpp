/*
 * Checks coroutines that run on a component: their waits, their nesting, how they end, and the
 * repeating calls made by name. A test starts a task on a host component, advances the engine by a
 * number of fixed steps with Frames, and looks at what the task has written. The tasks write
 * through references into the test's locals, so those must outlive the last step of the task.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"

using namespace platform;

namespace {

struct Host : Component {};

class TaskTest : public ::testing::Test {
protected:
  // Made on first use and then reused, so tests with owners of their own get no extra object.
  Host& host() {
    if (!host_) host_ = &GameObject::Create("host").AddComponent<Host>();
    return *host_;
  }
  void Frames(int n, float dt = 1.0f / 60) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
  Engine engine;
  testsupport::LogCapture log;
  Host* host_ = nullptr;
};

Task Steps(std::vector<std::string>& out) {
  out.push_back("first");
  co_await NextFrame{};
  out.push_back("second");
  co_await NextFrame{};
  out.push_back("third");
}

TEST_F(TaskTest, TheFirstStepRunsAtOnceThenOneStepPerFrame) {
  std::vector<std::string> steps;
  TaskHandle h = host().StartCoroutine(Steps(steps));
  EXPECT_EQ(steps, std::vector<std::string>{"first"});
  EXPECT_TRUE(h.IsRunning());
  Frames(1);
  EXPECT_EQ(steps.size(), 2u);
  Frames(1);
  EXPECT_EQ(steps.size(), 3u);
  EXPECT_FALSE(h.IsRunning());
  host().StopCoroutine(h); // stopping an ended task does nothing
}

Task WaitThenMark(float seconds, double& doneAt) {
  co_await WaitForSeconds{seconds};
  doneAt = Time::time();
}

TEST_F(TaskTest, ScaledSecondsFollowTheTimeScale) {
  double doneAt = -1;
  host().StartCoroutine(WaitThenMark(0.5f, doneAt));
  // 29/60 = 0.483 s; the next frame brings 0.5 s.
  Frames(29);
  EXPECT_LT(doneAt, 0) << "0.483 s is not yet 0.5 s";
  Frames(1);
  EXPECT_NEAR(doneAt, 0.5, 1e-4);

  doneAt = -1;
  host().StartCoroutine(WaitThenMark(0.5f, doneAt));
  Time::setTimeScale(0);
  Frames(120);
  EXPECT_LT(doneAt, 0) << "time scale 0 holds the wait";
  Time::setTimeScale(1);
  // One frame more than the 30 that make 0.5 s, so that rounding cannot decide the result.
  Frames(31);
  EXPECT_GT(doneAt, 0);
}

Task RealWait(bool& done) {
  co_await WaitForSecondsRealtime{0.25f};
  done = true;
}

TEST_F(TaskTest, RealSecondsIgnoreTheTimeScale) {
  bool done = false;
  Time::setTimeScale(0);
  host().StartCoroutine(RealWait(done));
  // 16/60 = 0.267 s passes the 0.25 s wait. The loop itself takes far less on the clock, so real
  // seconds are counted from the step given to Frame, before scaling.
  Frames(16);
  EXPECT_TRUE(done);
}

Task Child(std::vector<std::string>& out) {
  out.push_back("child start");
  co_await WaitForSeconds{0.1f};
  out.push_back("child end");
}

Task Parent(Component& owner, std::vector<std::string>& out) {
  out.push_back("parent start");
  // StartCoroutine runs the child up to its first wait before the parent is suspended, hence
  // "child start" right after "parent start".
  co_await owner.StartCoroutine(Child(out));
  out.push_back("parent after child");
  bool flag = false;
  int polls = 0;
  // The flag stays false, so the third evaluation of the condition is what ends the wait.
  co_await WaitUntil{[&] { return ++polls == 3 || flag; }};
  out.push_back("condition met");
}

TEST_F(TaskTest, ATaskWaitsForAnotherTaskAndForACondition) {
  std::vector<std::string> out;
  host().StartCoroutine(Parent(host(), out));
  EXPECT_EQ(out, (std::vector<std::string>{"parent start", "child start"}));
  Frames(6);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[2], "child end");
  EXPECT_EQ(out[3], "parent after child") << "the parent goes on in the frame the child ends";
  Frames(3);
  EXPECT_EQ(out.back(), "condition met");
}

// Its destructor reports that the coroutine's locals were destroyed, which is how the tests see a
// task that has no normal end being released.
struct Guarded {
  bool* released;
  ~Guarded() { *released = true; }
};

Task Forever(bool& released, int& ticks) {
  Guarded g{&released};
  while (true) {
    ++ticks;
    co_await NextFrame{};
  }
}

TEST_F(TaskTest, StoppingByHandleReleasesTheTaskAtOnce) {
  bool released = false;
  int ticks = 0;
  TaskHandle h = host().StartCoroutine(Forever(released, ticks));
  Frames(2);
  host().StopCoroutine(h);
  EXPECT_TRUE(released);
  Frames(2);
  // One tick when started and one for each of the two frames before the stop; the two frames after
  // it add none.
  EXPECT_EQ(ticks, 3);
}

TEST_F(TaskTest, ATaskEndsWithItsOwnerDestroyedOrHidden) {
  bool releasedA = false, releasedB = false;
  int ticksA = 0, ticksB = 0;
  auto& a = GameObject::Create("a").AddComponent<Host>();
  auto& b = GameObject::Create("b").AddComponent<Host>();
  TaskHandle ha = a.StartCoroutine(Forever(releasedA, ticksA));
  TaskHandle hb = b.StartCoroutine(Forever(releasedB, ticksB));
  // Destroy waits for the end of the frame, so this task is checked after Frames, while the hidden
  // one must be gone at once.
  Destroy(a.gameObject());
  b.gameObject().SetActive(false);
  EXPECT_TRUE(releasedB) << "hiding ends the task at once";
  Frames(3);
  EXPECT_TRUE(releasedA);
  EXPECT_FALSE(ha.IsRunning());
  EXPECT_FALSE(hb.IsRunning());
  EXPECT_EQ(ticksB, 1);
  b.gameObject().SetActive(true);
  Frames(2);
  EXPECT_EQ(ticksB, 1) << "showing again does not bring the task back";
}

Task Faulty(int& after) {
  co_await NextFrame{};
  throw std::runtime_error("task failed");
  ++after;
}

TEST_F(TaskTest, AnExceptionEndsOnlyThatTask) {
  int after = 0, ticks = 0;
  bool released = false;
  TaskHandle bad = host().StartCoroutine(Faulty(after));
  host().StartCoroutine(Forever(released, ticks));
  Frames(3);
  EXPECT_FALSE(bad.IsRunning());
  // One tick at the start and one in each of the three frames, including the one in which the
  // other task threw.
  EXPECT_EQ(ticks, 4);
  EXPECT_TRUE(log.Contains("task failed"));
  host().StopAllCoroutines(); // its locals live in this test's frame
}

TEST_F(TaskTest, RepeatingCallsStartAfterTheDelayThenEveryPeriod) {
  std::vector<double> calls;
  host().RegisterMethod("Tick", [&] { calls.push_back(Time::time()); });
  host().InvokeRepeating("Tick", 1.0f, 0.2f);
  Frames(59);
  EXPECT_TRUE(calls.empty());
  Frames(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(calls[0], 1.0, 1e-4);
  Frames(60);
  // The second after the first call adds those at 1.2, 1.4, 1.6, 1.8 and 2.0 s, which makes 1 + 5
  // = 6.
  EXPECT_EQ(calls.size(), 6u);
  host().CancelInvoke("Tick");
  EXPECT_FALSE(host().IsInvoking("Tick"));
  Frames(60);
  EXPECT_EQ(calls.size(), 6u);
}

TEST_F(TaskTest, RepeatingCallsStandStillAtTimeScaleZero) {
  int calls = 0;
  host().RegisterMethod("Tick", [&] { ++calls; });
  host().InvokeRepeating("Tick", 0.1f, 0.1f);
  Time::setTimeScale(0);
  // At scale 1 these frames would cover a full second, well past the 0.1 s delay.
  Frames(60);
  EXPECT_EQ(calls, 0);
}

} // namespace

/*
 * Checks the rhythm of `CrashTesterBehavior`, which throws from Update on its first frame and on
 * every 501st after it, by noting the frames on which the log gains the expected line.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Tulvex/GameEvent/Demo/CrashTesterBehavior.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"

namespace {

TEST(CrashTesterBehaviorTest, RaisesOnTheFirstFrameThenOnEvery501st) {
  testsupport::LogCapture log;
  platform::Engine engine;
  engine.BeginBuild();
  auto& tester = engine.CreateObject("CrashTester").AddComponent<tulvex::CrashTesterBehavior>();
  // Set before `EndBuild`, as a scene would do it; the raise on frame 1 shows that 1000 is not
  // used.
  tester.updatesBeforeException = 1000; // the scene's value is ignored
  engine.EndBuild();

  const std::string line = "Exception in Update on 'CrashTester': test exception please ignore";
  std::vector<long> errorFrames;
  for (int i = 0; i < 1200; ++i) {
    const int before = log.Count(line);
    engine.Frame(1.0f / 60);
    if (log.Count(line) > before) errorFrames.push_back(platform::Time::frameCount());
  }
  EXPECT_EQ(errorFrames, (std::vector<long>{1, 502, 1003}));
  EXPECT_EQ(log.lines().size(), 3u);
  // The counter starts again from 500 at each raise and has gone down once in each of the 197
  // frames since frame 1003, which leaves 303.
  EXPECT_EQ(tester.updatesBeforeException, 500 - (1200 - 1003));
}

} // namespace

// A round played in a real window at its varying frame rate, recorded, and replayed headless and
// in a window: every replay traces the same round as the window did.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>

#include "support/FileDigest.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

using testsupport::ProgramRun;

const std::string kProgram = std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge";

ProgramRun RunGame(const testsupport::TempDir& dir, const std::string& arguments) {
  return testsupport::RunProgram(
      "env HOME=" + dir.str() + " XDG_DATA_HOME=" + dir.str() + " SDL_AUDIODRIVER=dummy " +
          // No session bus for SDL to wait on or leak into.
          "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus " + kProgram + " " + arguments,
      dir.str());
}

TEST(ReplayWindowTest, AWindowedRecordingReplaysToTheSameTraceHeadlessAndInAWindow) {
  testsupport::TempDir dir;
  const std::string rec = dir.str() + "/window.rec";
  // The bot plays in the window at real time, 12 s of wall clock.
  const ProgramRun recorded =
      RunGame(dir, "--offline --autoplay --seconds 12 --seed 6 --data-dir " + dir.str() +
                       "/data --record " + rec + " --trace " + dir.str() + "/window.jsonl");
  ASSERT_EQ(recorded.status, 0) << recorded.err;

  // A window's recording says so and keeps every frame's own time step.
  std::ifstream in(rec);
  std::string line;
  std::getline(in, line);
  const auto header = nlohmann::json::parse(line);
  EXPECT_TRUE(header.at("window").get<bool>());
  EXPECT_EQ(header.at("fixedStep").get<double>(), 0);
  std::set<float> steps;
  long frames = 0, pointerFrames = 0;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line);
    if (j.contains("end")) break;
    ++frames;
    ASSERT_TRUE(j.contains("dt")) << line;
    steps.insert(j.at("dt").get<float>());
    pointerFrames += j.contains("pointers");
  }
  EXPECT_GT(frames, 100);
  EXPECT_GT(steps.size(), 10u) << "a window's steps vary";
  EXPECT_GT(pointerFrames, 20);

  const std::string digest = testsupport::FileSha256(dir.str() + "/window.jsonl");
  const ProgramRun headless = RunGame(dir, "--headless --offline --replay " + rec + " --trace " +
                                               dir.str() + "/headless.jsonl");
  ASSERT_EQ(headless.status, 0) << headless.err;
  EXPECT_EQ(testsupport::FileSha256(dir.str() + "/headless.jsonl"), digest);

  // In a window, at the recorded pace.
  const ProgramRun windowed =
      RunGame(dir, "--offline --replay " + rec + " --trace " + dir.str() + "/replayed.jsonl");
  ASSERT_EQ(windowed.status, 0) << windowed.err;
  EXPECT_EQ(testsupport::FileSha256(dir.str() + "/replayed.jsonl"), digest);
}

} // namespace

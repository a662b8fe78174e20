/*
 * Runs the built program as a child process and judges it by its exit status and by the text it
 * prints. Each test makes a temporary data folder, passes its path on the command line and matches
 * the captured output against the expected round and summary lines. The cases cover a finished
 * round, a time limit that comes before any round ends, and a display that can't be reached.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "support/TempDir.h"

namespace {

struct AppRun {
  // The wait status from pclose, 0 only after a normal exit with code 0; it stays -1 if the pipe
  // couldn't be opened.
  int status;
  std::string out;
};

// `prefix` goes before the program, for an environment of its own (`env NAME=value ...`).
AppRun RunApp(const std::string& arguments, const std::string& prefix = "") {
  const std::string command =
      prefix + std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge " + arguments + " 2>/dev/null";
  AppRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  // A line longer than 511 characters arrives in pieces, which the appending joins again.
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  run.status = pclose(pipe);
  return run;
}

TEST(GameSceneAutoplayTest, PlaysARoundHeadlessAndPrintsItAndASummary) {
  testsupport::TempDir data;
  const AppRun run = RunApp("--headless --autoplay --seed 5 --rounds 1 --seconds 900 --offline "
                            "--data-dir " +
                            data.str());
  ASSERT_EQ(run.status, 0) << run.out;
  std::smatch round;
  ASSERT_TRUE(std::regex_search(
      run.out, round,
      std::regex(
          R"(round 1: score (\d+), merges (\d+), fruits dropped (\d+), seconds played ([0-9.]+)\n)")))
      << run.out;
  const int score = std::stoi(round[1]);
  const int merges = std::stoi(round[2]);
  EXPECT_GT(score, 100);
  EXPECT_GT(merges, 20);
  EXPECT_GT(std::stoi(round[3]), merges);
  EXPECT_GT(std::stod(round[4]), 30);
  std::smatch summary;
  ASSERT_TRUE(std::regex_search(
      run.out, summary, std::regex(R"(autoplay summary: 1 rounds, best score (\d+), mean score)")))
      << run.out;
  // With a single round played, the best score has to be that round's own.
  EXPECT_EQ(std::stoi(summary[1]), score);
}

TEST(GameSceneAutoplayTest, StopsAtTheTimeLimitWithASummaryOfNoRound) {
  testsupport::TempDir data;
  const AppRun run =
      RunApp("--headless --autoplay --seed 5 --seconds 20 --offline --data-dir " + data.str());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("round 1:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("autoplay summary: 0 rounds"), std::string::npos) << run.out;
}

TEST(GameSceneAutoplayTest, ADisplayThatDoesNotAnswerMakesTheAppRunHeadlessAndSaySo) {
  testsupport::TempDir data;
  const AppRun run = RunApp("--autoplay --seed 5 --seconds 2 --offline --data-dir " + data.str(),
                            "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9999 "
                            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus ");
  ASSERT_EQ(run.status, 0) << run.out;
  // Searching back from position 0 can match only at the very start, so the notice must be the
  // first thing printed.
  EXPECT_EQ(run.out.rfind("No display found: the bot plays one round headless.\n", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("autoplay summary: 0 rounds"), std::string::npos) << run.out;
}

} // namespace

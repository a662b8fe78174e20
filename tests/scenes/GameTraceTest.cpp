// `fruitmerge --trace FILE` through the real program: one JSON object per traced physics step.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "support/TempDir.h"

namespace {

// Returns the raw status from std::system, which need not equal the program's exit code, so
// callers only compare it with 0. The shell splits the arguments, so a path in them must not
// contain spaces.
int RunApp(const std::string& arguments) {
  const std::string command =
      std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

TEST(GameTraceTest, AHeadlessRoundIsTracedEveryNthStepWithTheScoreBowlAndEveryFruit) {
  testsupport::TempDir dir;
  const std::string trace = dir.str() + "/trace.jsonl";
  // The fixed seed and a data folder of its own keep earlier runs from influencing this one. The
  // test stops here on failure, since there would be no trace to read.
  ASSERT_EQ(RunApp("--headless --autoplay --seed 4 --seconds 40 --offline --data-dir " + dir.str() +
                   "/data --trace " + trace + " --trace-every 5"),
            0);
  std::ifstream in(trace);
  std::string line;
  long lines = 0, lastStep = 0, fruitsSeen = 0;
  bool sawRunning = false, sawThrown = false, sawScore = false;
  std::set<long long> ids;
  while (std::getline(in, line)) {
    ++lines;
    const auto s = nlohmann::json::parse(line); // throws on a broken line
    const long step = s.at("step").get<long>();
    // With lastStep starting at 0, the first line must be step 5, then 10, and so on to 2000; a
    // skipped or repeated step fails at once.
    ASSERT_EQ(step, lastStep + 5) << line;
    lastStep = step;
    // Game time advances by the fixed step of 0.02 s.
    ASSERT_NEAR(s.at("time").get<double>(), step * 0.02, 1e-3) << line;
    // These flags gather over the whole run, because a single line may well come before the round
    // starts or before any score.
    sawRunning |= s.at("running").get<bool>();
    sawScore |= s.at("score").get<std::string>() != "0";
    const auto& bowl = s.at("bowl");
    ASSERT_LT(bowl.at("left").get<double>(), bowl.at("right").get<double>());
    ASSERT_LT(bowl.at("floor").get<double>(), bowl.at("top").get<double>());
    for (const auto& fr : s.at("fruits")) {
      ++fruitsSeen;
      ids.insert(fr.at("id").get<long long>());
      const int kind = fr.at("kind").get<int>();
      ASSERT_GE(kind, 1);
      ASSERT_LE(kind, 11);
      const std::string state = fr.at("state").get<std::string>();
      ASSERT_TRUE(state == "waiting" || state == "thrown" || state == "absorbed") << line;
      const std::string merge = fr.at("merge").get<std::string>();
      ASSERT_TRUE(merge == "free" || merge == "merging" || merge == "none") << line;
      // A thrown fruit that is not growing is simulated exactly as drawn.
      if (state == "thrown") {
        sawThrown = true;
        // While a fruit grows its drawn and simulated radii may differ, so only the others are
        // held to equality.
        if (!fr.at("growing").get<bool>()) {
          ASSERT_NEAR(fr.at("r").get<double>(), fr.at("rSim").get<double>(), 1e-3) << line;
        }
      }
      for (const char* key : {"x", "y", "vx", "vy"}) ASSERT_TRUE(fr.at(key).is_number());
      ASSERT_TRUE(fr.at("sleeping").is_boolean());
    }
  }
  // 40 s of 50 steps each, every fifth written.
  EXPECT_EQ(lines, 400);
  EXPECT_TRUE(sawRunning);
  EXPECT_TRUE(sawThrown);
  EXPECT_TRUE(sawScore);
  // More than ten different ids shows that new fruits keep arriving, not just the same few traced
  // again.
  EXPECT_GT(ids.size(), 10u);
  // Sightings are counted per line, so this asks for more than one fruit per line on average.
  EXPECT_GT(fruitsSeen, lines);
}

TEST(GameTraceTest, AFileThatCannotBeWrittenOrABadStepCountIsRefused) {
  testsupport::TempDir dir;
  // The temporary folder starts without these subfolders, so the trace file cannot be opened
  // there.
  EXPECT_NE(RunApp("--headless --frames 2 --offline --data-dir " + dir.str() + " --trace " +
                   dir.str() + "/missing/folder/trace.jsonl"),
            0);
  // No trace file is named here, so the zero step count has to be refused by itself.
  EXPECT_NE(RunApp("--headless --frames 2 --offline --trace-every 0 --data-dir " + dir.str()), 0);
}

} // namespace

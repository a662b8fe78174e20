// `fruitmerge --figures FILE` measures, as the game plays, what the trace report measures from the
// trace of the same run: on a set of seeds every figure of `fruit-trace-report.py --json` comes
// out the same, to the last bit, and so do the round's own (score, largest kind, end).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;
using testsupport::ProgramRun;

const std::string kProgram = std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge";
const std::string kReport =
    std::string(FRUITMERGE_SOURCE_DIR) + "/tools/trace/fruit-trace-report.py";

struct Played {
  json figures, report;
  std::string out;
};

Played Play(const testsupport::TempDir& dir, int seed, const std::string& arguments) {
  const std::string name = dir.str() + "/seed-" + std::to_string(seed);
  const ProgramRun game = testsupport::RunProgram(
      "env HOME=" + dir.str() + " XDG_DATA_HOME=" + dir.str() + " SDL_AUDIODRIVER=dummy " +
          kProgram + " --headless --offline --autoplay --rounds 1 --seed " + std::to_string(seed) +
          " " + arguments + " --data-dir " + name + "-data --trace " + name + ".jsonl --figures " +
          name + ".json",
      dir.str());
  EXPECT_EQ(game.status, 0) << game.err;
  const ProgramRun report =
      testsupport::RunProgram("python3 " + kReport + " --json " + name + ".jsonl", dir.str());
  EXPECT_EQ(report.status, 0) << report.err;
  Played r;
  r.figures = json::parse(testsupport::ReadFile(name + ".json"));
  r.report = json::parse(report.out);
  r.out = game.out;
  return r;
}

// Short rounds that wait for the pile often (many rest samples), whole rounds to their end, and
// rounds with the physics' safeguards turned down, so that what a player would see go wrong (near
// pairs that do not merge, still fruits that jump, deep growth overlaps) is found and compared too.
TEST(RoundFiguresTest, TheGameMeasuresWhatTheTraceReportMeasuresFromItsTrace) {
  testsupport::TempDir dir;
  struct Case {
    int seed;
    std::string arguments;
    bool whole;
  } cases[] = {
      {3, "--seconds 150 --autoplay-wait-every 2", false},
      {11, "--seconds 150 --autoplay-wait-every 5 --set fruitFriction=0.05", false},
      {19, "--seconds 100 --set delayToCreateFruit=0.3", false},
      {7, "--autoplay-wait-every 10", true},
      {42, "--autoplay-wait-every 10 --set maxDuration=1", true},
      {60,
       "--seconds 150 --autoplay-wait-every 3 --set mergeTouchGap=0 --set growthCrowdedPace=1 "
       "--set maxSlowCorrection=10 --set positionIterations=2 --set velocityIterations=4",
       false},
      {23,
       "--seconds 150 --autoplay-wait-every 3 --set maxSlowCorrection=0.001 --set "
       "growthCrowdedPace=1",
       false},
  };
  long restSamples = 0, growthOverlaps = 0, nearPairs = 0, jumps = 0, deepGrowth = 0;
  for (const Case& c : cases) {
    const Played r = Play(dir, c.seed, c.arguments);
    const json& feel = r.figures.at("feel");
    for (const auto& [key, value] : r.report.items())
      EXPECT_EQ(feel.at(key), value) << "seed " << c.seed << ": " << key;
    EXPECT_EQ(feel.size(), r.report.size()) << "seed " << c.seed;
    restSamples += r.report.at("rest_samples").get<long>();
    growthOverlaps += r.report.at("growth_overlaps").get<long>();
    nearPairs += r.report.at("near_pairs_over_0_5_s").get<long>();
    jumps += r.report.at("still_jumps_over_10_px").get<long>();
    deepGrowth += r.report.at("growth_overlaps_deeper_quarter_over_0_1_s").get<long>();
    if (c.whole) {
      // The bot's own line of the round.
      EXPECT_NE(r.out.find("round 1: score " + std::to_string(r.figures.at("score").get<int>()) +
                           ", merges " + std::to_string(r.figures.at("merges").get<int>())),
                std::string::npos)
          << r.out;
      EXPECT_EQ(r.figures.at("end").get<std::string>().rfind("danger zone (top fruit kind ", 0),
                0u);
    } else {
      EXPECT_EQ(r.figures.at("end"), "time limit");
    }
    EXPECT_GE(r.figures.at("largest_kind").get<int>(), 5) << "seed " << c.seed;
  }
  // The comparison had something to compare.
  EXPECT_GT(restSamples, 50);
  EXPECT_GT(growthOverlaps, 50);
  EXPECT_GT(nearPairs, 0);
  EXPECT_GT(jumps, 0);
  EXPECT_GT(deepGrowth, 0);
}

} // namespace

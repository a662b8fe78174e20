// The real program, headless, played by its bot over many seeds: in every round the score the
// HUD shows once the end screen has counted up (the printed one), the stored best score and the
// score reported to the kit are the same number. FRUITMERGE_AUTOPLAY_SEEDS sets how many seeds
// (one round each, in a fresh data folder); CTest runs it once over 100.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/DataFolder.h"
#include "support/TempDir.h"

namespace {

constexpr int kParallelRuns = 3;

struct SeedRun {
  int seed = 0;
  std::unique_ptr<testsupport::TempDir> data = std::make_unique<testsupport::TempDir>();
  FILE* pipe = nullptr;
  std::string out;
  int status = -1;
};

void Launch(SeedRun& run) {
  const std::string dir = run.data->str();
  const std::string command = "env HOME=" + dir + " XDG_DATA_HOME=" + dir + " " +
                              std::string(FRUITMERGE_BINARY_DIR) +
                              "/fruitmerge --headless --autoplay --offline --rounds 1 "
                              "--seconds 3600 --seed " +
                              std::to_string(run.seed) + " --data-dir " + dir + " 2>/dev/null";
  run.pipe = popen(command.c_str(), "r");
}

void Finish(SeedRun& run) {
  if (!run.pipe) return;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, run.pipe)) run.out += buffer;
  run.status = pclose(run.pipe);
  run.pipe = nullptr;
}

int StoredBest(const testsupport::TempDir& data) {
  std::ifstream prefs(data.path() / "prefs.json");
  return nlohmann::json::parse(prefs).at("bestScore").get<int>();
}

// The "level_score" of every "level_score_change" in the event file (the program ran offline).
std::vector<int> ReportedScores(const testsupport::TempDir& data) {
  platform::DataFolder::SetPath(data.path());
  const auto batch =
      nlohmann::json::parse(tulvex::Event::ToJson(tulvex::GameEventStorage().GetSavedEvents()));
  platform::DataFolder::SetPath({});
  std::vector<int> out;
  for (const auto& e : batch.at("events"))
    if (e.at("event_type") == "level_score_change")
      out.push_back(nlohmann::json::parse(e.at("value").get<std::string>()).at("level_score"));
  return out;
}

TEST(GameSceneAutoplayScoresTest, PrintedScoreStoredBestAndReportedScoreAgreeInEveryRound) {
  const char* wanted = std::getenv("FRUITMERGE_AUTOPLAY_SEEDS");
  const int seeds = wanted ? std::atoi(wanted) : kParallelRuns;
  ASSERT_GT(seeds, 0);
  const std::regex line(R"(round 1: score (\d+), merges)");
  int agreed = 0;
  for (int first = 1; first <= seeds; first += kParallelRuns) {
    std::vector<SeedRun> runs(std::min(kParallelRuns, seeds - first + 1));
    for (size_t i = 0; i < runs.size(); ++i) {
      runs[i].seed = first + static_cast<int>(i);
      Launch(runs[i]);
    }
    for (SeedRun& run : runs) {
      Finish(run);
      SCOPED_TRACE("seed " + std::to_string(run.seed));
      ASSERT_EQ(run.status, 0) << run.out;
      std::smatch round;
      ASSERT_TRUE(std::regex_search(run.out, round, line)) << run.out;
      const int printed = std::stoi(round[1]);
      const int best = StoredBest(*run.data);
      const std::vector<int> reported = ReportedScores(*run.data);
      EXPECT_EQ(best, printed);
      EXPECT_EQ(reported, std::vector<int>{printed});
      agreed += best == printed && reported == std::vector<int>{printed};
    }
  }
  RecordProperty("rounds_agreeing", agreed);
  std::printf("%d of %d rounds agree\n", agreed, seeds);
}

} // namespace

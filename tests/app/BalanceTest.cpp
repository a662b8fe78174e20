// `fruitmerge-balance` through the real programs: many bot rounds in parallel processes, one row
// and one replay file per round, and a report that opens without a network.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;

const std::string kBin = std::string(FRUITMERGE_BINARY_DIR);

// HOME and XDG_DATA_HOME both point into the test's folder, which keeps the default data location
// away from the user's real one.
ProgramRun Balance(const testsupport::TempDir& dir, const std::string& arguments) {
  return testsupport::RunProgram("env HOME=" + dir.str() + " XDG_DATA_HOME=" + dir.str() + " " +
                                     kBin + "/fruitmerge-balance " + arguments,
                                 dir.str());
}

// Turns each line after the header into a map from column name to cell. Lines are cut before
// quotes are looked at, so a cell cannot contain a line break. A row shorter than the header lacks
// the missing names, and row.at then throws in the test.
std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> columns;
  std::vector<std::map<std::string, std::string>> rows;
  // Cells may be quoted, with doubled quotes inside.
  auto split = [](const std::string& text) {
    // Starts with one cell, so that each comma opens the next: "a," gives "a" and an empty cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // The doubled quote has to be tested before the single one, or it would close and reopen the
      // cell and be lost. For the text "x ""y"", z",5 the first quote opens the cell, the pairs
      // each add one quote and the comma after y is kept, which gives the two cells x "y", z and
      // 5.
      if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        cells.emplace_back();
      } else if (c != '\r') {
        cells.back() += c;
      }
    }
    return cells;
  };
  if (std::getline(in, line)) columns = split(line);
  while (std::getline(in, line)) {
    const auto cells = split(line);
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) row[columns[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

TEST(BalanceTest, FortyRoundsInFourProcessesWriteTheReportTheRowsAndTheReplays) {
  testsupport::TempDir dir;
  const std::string out = dir.str() + "/out";
  // Short rounds: 12 s of game time each.
  const ProgramRun run =
      Balance(dir, "--rounds 40 --jobs 4 --seed 100 --round-seconds 12 --out " + out);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("40/40 rounds"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("left"), std::string::npos) << run.err;

  const auto rows = ReadCsv(out + "/rounds.csv");
  ASSERT_EQ(rows.size(), 40u);
  std::set<int> seeds;
  for (const auto& row : rows) {
    seeds.insert(std::stoi(row.at("seed")));
    EXPECT_EQ(row.at("status"), "ok");
    EXPECT_EQ(row.at("end"), "time limit");
    EXPECT_GT(std::stoi(row.at("drops")), 0);
    EXPECT_GT(std::stoi(row.at("largest_kind")), 0);
    EXPECT_TRUE(fs::is_regular_file(out + "/" + row.at("replay"))) << row.at("replay");
  }
  // Forty different seeds with 100 as the smallest and 139 as the largest leave no gap and no
  // repeat, so the four processes shared out the range without playing a seed twice.
  EXPECT_EQ(seeds.size(), 40u);
  EXPECT_EQ(*seeds.begin(), 100);
  EXPECT_EQ(*seeds.rbegin(), 139);

  // Self-contained: the plotting library is in the page, nothing is fetched.
  const std::string page = testsupport::ReadFile(out + "/report.html");
  EXPECT_NE(page.find("Chart.js v"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_NE(page.find("replays/A-seed-139.rec"), std::string::npos);
}

TEST(BalanceTest, TwoValueSetsPlayTheSameSeedsAndAnyRoundReplaysToItsRow) {
  testsupport::TempDir dir;
  const std::string out = dir.str() + "/out";
  const ProgramRun run = Balance(dir, "--rounds 4 --jobs 4 --round-seconds 15 "
                                      "--set delayToCreateFruit=0.5 --against "
                                      "delayToCreateFruit=1.5 --out " +
                                          out);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = ReadCsv(out + "/rounds.csv");
  // Four rounds for each of the two value sets.
  ASSERT_EQ(rows.size(), 8u);
  std::map<std::string, int> drops;
  // A new set name starts at zero. Over 15 s the delays alone allow about 30 drops a round for A
  // and about 10 for B, so the gap is far wider than chance between seeds.
  for (const auto& row : rows) drops[row.at("set")] += std::stoi(row.at("drops"));
  // A fruit every 1.5 s instead of every 0.5 s: fewer drops in the same time.
  EXPECT_LT(drops["B"], drops["A"]);
  const std::string page = testsupport::ReadFile(out + "/report.html");
  EXPECT_NE(page.find("B: delayToCreateFruit=1.5"), std::string::npos);
  EXPECT_NE(page.find("\"difference\""), std::string::npos);

  // The replay of a row plays the same round: the score it ends with is the row's.
  for (const auto& row : rows) {
    // Neither the seed nor the --set values are passed here, so the replay file has to carry what
    // the round needs, for the rows of B as well as those of A.
    const ProgramRun replay = testsupport::RunProgram(
        "env HOME=" + dir.str() + " XDG_DATA_HOME=" + dir.str() + " SDL_AUDIODRIVER=dummy " + kBin +
            "/fruitmerge --headless --offline --replay " + out + "/" + row.at("replay"),
        dir.str());
    ASSERT_EQ(replay.status, 0) << replay.err;
    // The newline ends the number: without it a row with score 12 would also match "score 120".
    EXPECT_NE(replay.out.find("score " + row.at("score") + "\n"), std::string::npos)
        << row.at("replay") << ": " << replay.out;
  }
}

TEST(BalanceTest, AWrongValueNameOrValueFailsClearlyBeforeAnyRound) {
  testsupport::TempDir dir;
  struct Case {
    // In order: a name that does not exist, a known name with a value that is no number, a setting
    // without its equals sign, and a job count below the minimum.
    std::string arguments, message;
  } cases[] = {
      {"--set maxDurration=2", "--set: unknown game value 'maxDurration'"},
      {"--against fruitFriction=wet", "--against: game value fruitFriction expects a number"},
      {"--set maxDuration", "is set as name=value"},
      {"--jobs 0", "--jobs must be 1 or more"},
  };
  for (const Case& c : cases) {
    // The cases share one output path, so a folder made by one of them would fail the later ones
    // too. Its absence shows that the arguments are checked before any output is created.
    const std::string out = dir.str() + "/out";
    const ProgramRun run = Balance(dir, "--rounds 3 " + c.arguments + " --out " + out);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.arguments << ": something ran";
  }
}

} // namespace

// `fruitmerge-balance` through the real programs: many bot rounds in parallel processes, one row
// and one replay file per round, and a report that opens without a network.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
      Balance(dir, "--rounds 40 --jobs 4 --seed 100 --round-seconds 12 --keep 139 --out " + out);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("40/40 rounds"), std::string::npos) << run.err;
  EXPECT_TRUE(std::regex_search(run.err, std::regex(R"([0-9.]+ rounds/s, .* about \d+ s left)")))
      << run.err;

  const auto rows = ReadCsv(out + "/rounds.csv");
  ASSERT_EQ(rows.size(), 40u);
  std::set<int> seeds;
  std::vector<std::pair<int, int>> byScore; // score, seed
  for (const auto& row : rows) {
    seeds.insert(std::stoi(row.at("seed")));
    byScore.emplace_back(std::stoi(row.at("score")), std::stoi(row.at("seed")));
    EXPECT_EQ(row.at("status"), "ok");
    EXPECT_EQ(row.at("end"), "time limit");
    EXPECT_GT(std::stoi(row.at("drops")), 0);
    EXPECT_GT(std::stoi(row.at("largest_kind")), 0);
  }
  EXPECT_EQ(seeds.size(), 40u);
  EXPECT_EQ(*seeds.begin(), 100);
  EXPECT_EQ(*seeds.rbegin(), 139);
  // Kept: the round asked for and the three lowest scores (the lower seed first on a tie), each
  // with its replay and full trace; no other round left a file.
  std::sort(byScore.begin(), byScore.end());
  std::set<std::string> keep = {"139"};
  for (int i = 0; i < 3; ++i) keep.insert(std::to_string(byScore[i].second));
  for (const auto& row : rows) {
    const bool kept = keep.count(row.at("seed")) > 0;
    EXPECT_EQ(row.at("replay").empty(), !kept) << "seed " << row.at("seed");
    if (!kept) continue;
    EXPECT_EQ(row.at("replay"), "replays/A-seed-" + row.at("seed") + ".rec");
    EXPECT_TRUE(fs::is_regular_file(out + "/" + row.at("replay"))) << row.at("replay");
    EXPECT_GT(fs::file_size(out + "/" + row.at("trace")), 100000u) << row.at("trace");
  }
  EXPECT_EQ(static_cast<size_t>(
                std::distance(fs::directory_iterator(out + "/replays"), fs::directory_iterator())),
            keep.size());

  // Self-contained: the plotting library is in the page, nothing is fetched.
  const std::string page = testsupport::ReadFile(out + "/report.html");
  EXPECT_NE(page.find("Chart.js v"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_NE(page.find("replays/A-seed-139.rec"), std::string::npos);
  // The replay hint names the folder itself.
  EXPECT_EQ(page.find("DIR/"), std::string::npos);
  EXPECT_NE(page.find("\"out\": \"" + out + "\""), std::string::npos);
}

TEST(BalanceTest, TwoValueSetsPlayTheSameSeedsAndAnyRoundReplaysToItsRow) {
  testsupport::TempDir dir;
  const std::string out = dir.str() + "/out";
  const ProgramRun run = Balance(dir, "--rounds 4 --jobs 4 --round-seconds 15 --keep-worst 4 "
                                      "--set delayToCreateFruit=0.5 --against "
                                      "delayToCreateFruit=1.5 --out " +
                                          out);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = ReadCsv(out + "/rounds.csv");
  ASSERT_EQ(rows.size(), 8u);
  std::map<std::string, int> drops;
  for (const auto& row : rows) drops[row.at("set")] += std::stoi(row.at("drops"));
  // A fruit every 1.5 s instead of every 0.5 s: fewer drops in the same time.
  EXPECT_LT(drops["B"], drops["A"]);
  const std::string page = testsupport::ReadFile(out + "/report.html");
  EXPECT_NE(page.find("B: delayToCreateFruit=1.5"), std::string::npos);
  EXPECT_NE(page.find("\"difference\""), std::string::npos);

  // The replay of a row plays the same round: the score it ends with is the row's.
  for (const auto& row : rows) {
    const ProgramRun replay = testsupport::RunProgram(
        "env HOME=" + dir.str() + " XDG_DATA_HOME=" + dir.str() + " SDL_AUDIODRIVER=dummy " + kBin +
            "/fruitmerge --headless --offline --replay " + out + "/" + row.at("replay"),
        dir.str());
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(replay.out.find("score " + row.at("score") + "\n"), std::string::npos)
        << row.at("replay") << ": " << replay.out;
  }
}

// What an adversary would try. Refused before any round runs (status 2, nothing written), or,
// for what only shows while the rounds play, said and counted as a failure.
TEST(BalanceTest, BadInputIsRefusedClearlyOrBoundedAndSaid) {
  testsupport::TempDir dir;
  std::ofstream(dir.str() + "/a-file") << "not a folder";
  // A game that answers --version and then hangs in every round.
  const std::string hung = dir.str() + "/hung-fruitmerge";
  std::ofstream(hung) << "#!/bin/sh\ncase \" $* \" in *\" --version \"*) echo 'fruitmerge 0-hung'; "
                         "exit 0;; esac\nexec sleep 600\n";
  fs::permissions(hung, fs::perms::owner_all);
  const std::string cores = std::to_string(std::thread::hardware_concurrency());
  struct Case {
    std::string arguments;
    int status;
    std::string message;
    bool out = true; // --out under the test's folder; false: the case names its own
  } cases[] = {
      {"--set maxDurration=2", 2, "--set: unknown game value 'maxDurration'"},
      {"--against fruitFriction=wet", 2, "--against: game value fruitFriction expects a number"},
      {"--set maxDuration", 2, "is set as name=value"},
      {"--jobs 0", 2, "argument --jobs: must lie in 1 or more, not 0"},
      // Clamped to the rounds (and the cores), and said.
      {"--jobs 100000 --round-seconds 5", 0,
       "--jobs 100000 is more than the 3 rounds or the " + cores + " cores: 3 at a time"},
      {"--fruitmerge /nonexistent", 2, "--fruitmerge /nonexistent: no such program"},
      {"--fruitmerge /bin/true", 2, "/bin/true is not fruitmerge"},
      // A hung game: each round is stopped at its limit.
      {"--fruitmerge " + hung + " --round-timeout 1", 1, "3 failed"},
      {"--rounds 1000000000000", 2, "argument --rounds: must lie in 1 to 100000"},
      {"--out " + dir.str() + "/a-file", 2, "is a file, not a folder", false},
      {"--out /proc/fruitmerge-balance-out", 2, "cannot be written", false},
      {"--round-seconds -1", 2, "argument --round-seconds: expects a finite number"},
      {"--round-seconds nan", 2, "argument --round-seconds: expects a finite number"},
      {"--round-seconds inf", 2, "argument --round-seconds: expects a finite number"},
      {"--round-timeout 0", 2,
       "argument --round-timeout: expects a finite number of seconds above"},
      {"--wait-every -1", 2, "argument --wait-every: must lie in 0 or more, not -1"},
      {"--engine carrier-pigeon", 2, "--engine is local or a Dask scheduler's tcp://HOST:PORT"},
  };
  const std::string out = dir.str() + "/out";
  for (const Case& c : cases) {
    fs::remove_all(out);
    // Given last, so that it wins over a --rounds of the case's own.
    const ProgramRun run =
        Balance(dir, "--rounds 3 " + c.arguments + (c.out ? " --out " + out : ""));
    EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
    EXPECT_EQ(run.err.find("Traceback"), std::string::npos) << c.arguments << ": " << run.err;
    if (c.status == 2) {
      EXPECT_FALSE(fs::exists(out)) << c.arguments << ": something ran";
    }
  }
  // The hung game's rows say why they failed.
  const ProgramRun run = Balance(dir, "--rounds 2 --fruitmerge " + hung +
                                          " --round-timeout 1 --out " + dir.str() + "/hung");
  EXPECT_EQ(run.status, 1);
  const auto rows = ReadCsv(dir.str() + "/hung/rounds.csv");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("end"), "failed");
    EXPECT_EQ(row.at("status"), "timed out after 1 s");
  }
}

} // namespace

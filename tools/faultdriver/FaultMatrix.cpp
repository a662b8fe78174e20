#include "tools/faultdriver/FaultMatrix.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

#include "platform/storage/AtomicFile.h"
#include "tools/faultdriver/ChildProcess.h"
#include "tools/faultdriver/DeliveryReport.h"
#include "tools/faultdriver/FaultDriver.h"
#include "tools/faultdriver/SentJournal.h"

namespace faultdriver {
namespace {

namespace fs = std::filesystem;

void Say(const std::string& line) {
  std::fputs(("fault matrix: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The port of the collector's "listening on 127.0.0.1:PORT" line, once it is in the log.
std::optional<int> ListeningPort(const std::string& logPath) {
  static const std::regex listening(R"(^listening on 127\.0\.0\.1:(\d+)$)");
  for (const auto& line : Lines(logPath)) {
    std::smatch m;
    if (std::regex_match(line, m, listening)) return std::stoi(m[1]);
  }
  return std::nullopt;
}

struct CollectorCounts {
  int batches = 0;
  int repeated = 0; // batches whose idempotency key the collector had seen: not stored again
  int64_t repeatedEvents = 0;
  int status = 0;
  int resets = 0;
  int slow = 0;
};

CollectorCounts CountCollectorLines(const std::string& logPath) {
  CollectorCounts c;
  for (const auto& line : Lines(logPath)) {
    if (line.starts_with("batch of ")) ++c.batches;
    if (line.starts_with("repeated batch of ")) {
      ++c.repeated;
      c.repeatedEvents += std::atoll(line.c_str() + std::strlen("repeated batch of "));
    }
    if (line.find("failed on purpose: status") != std::string::npos) ++c.status;
    if (line.find("failed on purpose: connection reset") != std::string::npos) ++c.resets;
    if (line.find("slowed on purpose") != std::string::npos) ++c.slow;
  }
  return c;
}

struct KitFailures {
  int posts = 0;         // posts the kit saw fail and kept for a retry
  int timedOutPosts = 0; // of the first failures of each run of them, by the time-out
  int64_t timedOutEvents = 0;
};

// From the kit's lines: the warning "delivery is failing: a batch of N events was not delivered
// (REASON); kept ..." that starts a run of failed posts, and "delivered N events after M failed
// posts" that ends it (the retries between are quiet).
KitFailures CountKitFailures(const std::string& logPath) {
  static const std::regex failed(R"(a batch of (\d+) events was not delivered \((.*)\); kept)");
  static const std::regex recovered(R"(delivered \d+ events after (\d+) failed posts)");
  KitFailures k;
  bool failing = false;
  for (const auto& line : Lines(logPath)) {
    std::smatch m;
    if (std::regex_search(line, m, recovered)) {
      k.posts += std::stoi(m[1]);
      failing = false;
      continue;
    }
    if (!std::regex_search(line, m, failed)) continue;
    // A run cut short by a kill is counted by its first failure.
    if (failing) ++k.posts;
    failing = true;
    if (m[2].str().find("Timeout was reached") != std::string::npos) {
      ++k.timedOutPosts;
      k.timedOutEvents += std::stoll(m[1]);
    }
  }
  if (failing) ++k.posts;
  return k;
}

// Whole lines in the journal so far.
int64_t JournalLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  int64_t lines = 0;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    lines += std::count(buffer, buffer + in.gcount(), '\n');
  return lines;
}

// Files a write cut short by a kill leaves beside the one it was to replace.
int LeftoverTemporaryFiles(const std::string& dataDir) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(dataDir))
    n += entry.path().filename().string().find(".tmp-") != std::string::npos;
  return n;
}

} // namespace

FaultMatrix::FaultMatrix(MatrixOptions options)
    : options_(std::move(options)), started_(std::chrono::steady_clock::now()) {}

double FaultMatrix::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void FaultMatrix::WriteSettings(const std::string& assetsDir, int port) const {
  nlohmann::json settings = {
      {"AppsFlyerConfig", {{"AppsFlyerDevKey", "faultmatrixdevkey00000"}, {"AppleAppId", ""}}},
      {"EndPointUrlForDevelopment", ""},
      {"EndPointUrlForProduction", "http://127.0.0.1:" + std::to_string(port) + "/ev"},
      {"PrototypeKey", "faultmatrix"},
      {"AndroidXAppKey", "faultmatrix"},
      {"iOSXAppKey", ""},
      {"TimeoutSeconds", options_.timeoutSeconds}};
  fs::create_directories(fs::path(assetsDir) / "Resources");
  platform::AtomicFile::Write(
      (fs::path(assetsDir) / "Resources" / "TulvexEventSettingsPrototype.json").string(),
      settings.dump(2));
}

int FaultMatrix::Run() {
  // The work folder: the driver's data and assets, the collector's store and both logs.
  fs::path work = options_.workDir;
  bool removeWork = false;
  if (work.empty()) {
    std::string pattern = (fs::temp_directory_path() / "fruitmerge-faultmatrix-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    work = pattern;
    removeWork = !options_.keep;
  }
  fs::create_directories(work);
  const std::string dataDir = (work / "data").string();
  const std::string assetsDir = (work / "assets").string();
  const std::string dbPath = (work / "collector.db").string();
  const std::string collectorLog = (work / "collector.log").string();
  const std::string driverLog = (work / "driver.log").string();
  if (fs::exists(dataDir) || fs::exists(dbPath))
    throw std::runtime_error("the work folder " + work.string() + " holds an earlier matrix");
  fs::create_directories(dataDir);
  Say("work folder " + work.string());

  std::mt19937 random(options_.seed);
  auto collector = std::make_unique<ChildProcess>(
      std::vector<std::string>{options_.collector, "--port", "0", "--db", dbPath, "--fail-share",
                               Fixed(options_.failShare, 4), "--fail-mode", options_.failMode,
                               "--slow-ms", std::to_string(options_.slowMs), "--seed",
                               std::to_string(options_.seed), "--max-seconds",
                               Fixed(options_.maxSeconds + 60, 0)},
      collectorLog);
  std::optional<int> port;
  for (int i = 0; i < 1000 && !(port = ListeningPort(collectorLog)); ++i) {
    if (collector->Poll()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!port) throw std::runtime_error("the collector did not start; see " + collectorLog);
  WriteSettings(assetsDir, *port);
  Say("collector on 127.0.0.1:" + std::to_string(*port) + ", failing " +
      Fixed(options_.failShare * 100, 0) + " % of the posts (" + options_.failMode + ", slow " +
      std::to_string(options_.slowMs) + " ms against a time-out of " +
      Fixed(options_.timeoutSeconds, 1) + " s)");

  // The kill points: journal counts drawn evenly, each with its own delay.
  std::vector<int64_t> killAt;
  // Not in the last twentieth: there the driver may be done with its events and their delivery
  // within the kill's delay, and end before the kill comes.
  std::uniform_int_distribution<int64_t> point(
      1, std::max<int64_t>(options_.kills, options_.count - options_.count / 20));
  for (int i = 0; i < options_.kills; ++i) killAt.push_back(point(random));
  std::sort(killAt.begin(), killAt.end());
  std::uniform_real_distribution<double> jitter(0, options_.killJitter);
  const std::string journalPath = FaultDriver::JournalPath(dataDir);

  int kills = 0;
  int runs = 0;
  bool finished = false;
  std::string failure;
  while (!finished && failure.empty()) {
    std::vector<std::string> command = {options_.driver,
                                        "--data-dir",
                                        dataDir,
                                        "--assets",
                                        assetsDir,
                                        "--count",
                                        std::to_string(options_.count),
                                        "--start",
                                        "1",
                                        "--seed",
                                        std::to_string(options_.seed * 1000 + runs),
                                        "--burst",
                                        std::to_string(options_.burst),
                                        "--max-seconds",
                                        Fixed(options_.maxSeconds, 0)};
    command.insert(command.end(), options_.driverArgs.begin(), options_.driverArgs.end());
    ChildProcess driver(command, driverLog);
    ++runs;
    std::optional<int> status;
    bool killed = false;
    while (!(status = driver.WaitFor(0.01))) {
      if (Elapsed() > options_.maxSeconds) break;
      if (kills >= options_.kills || JournalLines(journalPath) < killAt[kills]) continue;
      if ((status = driver.WaitFor(jitter(random)))) break;
      driver.KillAndWait(SIGKILL);
      ++kills;
      killed = true;
      break;
    }
    if (killed) continue;
    if (!status) {
      driver.KillAndWait(SIGKILL);
      failure = "the matrix ran out of time (" + Fixed(options_.maxSeconds, 0) + " s)";
      break;
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      finished = true;
    else
      failure = "run " + std::to_string(runs) + " of the driver ended with " +
                ChildProcess::Describe(*status) + "; see " + driverLog;
  }
  const double runSeconds = Elapsed();

  // A slow answer that the kit gave up on still lands in the store when its wait is over.
  std::this_thread::sleep_for(std::chrono::milliseconds(options_.slowMs + 500));
  collector->KillAndWait(SIGTERM);
  collector.reset();

  const auto journal = SentJournal::Read(FaultDriver::JournalPath(dataDir));
  const DeliveryReport report =
      DeliveryReport::Make(journal, DeliveryReport::ReadStoredNumbers(dbPath));
  const CollectorCounts posts = CountCollectorLines(collectorLog);
  const KitFailures kit = CountKitFailures(driverLog);

  Say(std::to_string(report.sent) + " events sent, " + std::to_string(kills) + " kills, " +
      std::to_string(runs) + " runs, " + Fixed(runSeconds, 1) + " s");
  Say("collector: " + std::to_string(posts.batches + posts.repeated + posts.status + posts.resets) +
      " posts, failed on purpose: " + std::to_string(posts.status) + " status, " +
      std::to_string(posts.resets) + " reset, " + std::to_string(posts.slow) +
      " slow; batches sent again and known by their Idempotency-Key, not stored twice: " +
      std::to_string(posts.repeated) + " (" + std::to_string(posts.repeatedEvents) + " events)");
  Say("kit: " + std::to_string(kit.posts) + " failed posts kept for a retry; " +
      std::to_string(kit.timedOutPosts) + " runs of failures began with a time-out (" +
      std::to_string(kit.timedOutEvents) + " events)");
  Say("lost: " + std::to_string(report.lost));
  Say("duplicates stored: " + std::to_string(report.duplicates) + " (" +
      Fixed(report.DuplicateShare() * 100, 2) + " %)");
  Say("rows: " + std::to_string(report.rows) + ", of them " + std::to_string(report.unnumbered) +
      " unnumbered (app_ids, advertising_id, drain nudges); delivered but not in the journal: " +
      std::to_string(report.unjournaled));
  // Each run clears what the kill before it left in the middle of a write.
  const int leftovers = LeftoverTemporaryFiles(dataDir);
  Say("temporary files left by kills: " + std::to_string(leftovers));

  std::vector<std::string> faults;
  if (!failure.empty()) faults.push_back(failure);
  if (report.lost > 0) {
    std::string numbers;
    for (int64_t seq : report.someLost) numbers += " " + std::to_string(seq);
    faults.push_back(std::to_string(report.lost) + " accepted events lost, for instance" + numbers);
  }
  if (report.journalRepeats > 0)
    faults.push_back("the journal holds " + std::to_string(report.journalRepeats) +
                     " numbers twice");
  if (finished && report.sent != options_.count)
    faults.push_back("the journal holds " + std::to_string(report.sent) + " numbers, not " +
                     std::to_string(options_.count));
  if (kills < options_.kills)
    faults.push_back("only " + std::to_string(kills) + " of " + std::to_string(options_.kills) +
                     " kills happened before the driver finished");
  // A kill between the end of a frame, which makes its events the kit's, and the journal's
  // line for them leaves that frame's events out of the journal; no more than that.
  if (report.unjournaled > static_cast<int64_t>(kills) * options_.burst)
    faults.push_back(std::to_string(report.unjournaled) +
                     " delivered numbers are missing from the journal, more than one frame's "
                     "events per kill");
  if (finished && leftovers > 0)
    faults.push_back(std::to_string(leftovers) + " temporary files of killed writes were left");
  if (options_.maxDuplicateShare >= 0 && report.DuplicateShare() > options_.maxDuplicateShare)
    faults.push_back("duplicates above " + Fixed(options_.maxDuplicateShare * 100, 2) + " %");
  for (const auto& fault : faults) Say("FAILED: " + fault);
  if (faults.empty()) Say("passed");
  if (removeWork && faults.empty())
    fs::remove_all(work);
  else if (!faults.empty())
    Say("kept the work folder " + work.string());
  return faults.empty() ? 0 : 1;
}

} // namespace faultdriver

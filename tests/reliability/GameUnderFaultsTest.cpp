// The game through the real program (`fruitmerge`, headless, autoplay, a temporary data folder)
// while the analytics kit, the data folder or the network fail: every game must finish its
// round with a few warning lines at most, in bounded memory, without spinning through empty
// rounds, and keep what it could keep.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct GameRun {
  int status = -1;
  std::string out; // standard output and the log, in one stream
  int LogLines(const char* prefix) const {
    int n = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  int Warnings() const { return LogLines("warning: ") + LogLines("error: "); }
  bool Has(const std::string& text) const { return out.find(text) != std::string::npos; }
  double PeakMegabytes() const {
    std::smatch m;
    return std::regex_search(out, m, std::regex(R"(peak memory: ([0-9.]+) MB)")) ? std::stod(m[1])
                                                                                 : -1;
  }
};

// One round of autoplay; `shell` may wrap the program ("ulimit -f 14; exec %s" with %s for the
// command). The log is read through a pipe, so a file size limit does not cut it; `timeout`
// makes a run that hangs fail instead of holding the suite.
GameRun RunGame(const std::string& arguments, const std::string& shell = "exec %s") {
  const std::string game = "timeout 600 " + std::string(FRUITMERGE_BINARY_DIR) +
                           "/fruitmerge --headless --autoplay --seed 5 --rounds 1 "
                           "--seconds 900 --report-memory " +
                           arguments;
  std::string script = shell;
  script.replace(script.find("%s"), 2, game);
  std::string quoted = "'";
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  GameRun run;
  FILE* pipe = popen(("sh -c " + quoted + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The peak memory of the same round without a fault (about 25 MB; more in a sanitizer build).
double PlainPeakMegabytes() {
  static const double peak = [] {
    testsupport::TempDir data;
    return RunGame("--offline --data-dir " + data.str()).PeakMegabytes();
  }();
  return peak;
}

// The round was played to its end, with at most `warnings` warning or error lines, in memory
// like a game without faults, and the round loop never ran empty.
void ExpectPlaysOn(const GameRun& run, int warnings) {
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(round 1: score [1-9]\d*)"))) << run.out;
  EXPECT_LE(run.Warnings(), warnings) << run.out;
  const double peak = run.PeakMegabytes();
  EXPECT_GT(peak, 0) << run.out;
  EXPECT_LT(peak, PlainPeakMegabytes() * 1.25 + 8) << run.out;
  std::regex star("Star Round");
  EXPECT_LE(std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), star),
                          std::sregex_iterator()),
            3)
      << "the round loop spun";
}

const char* const kSettingsName = "TulvexEventSettingsPrototype.json";

// An assets folder whose pictures and sounds are the game's own and whose settings asset is
// the test's (none for an empty text).
class Assets {
public:
  explicit Assets(const std::string& settings) {
    const fs::path source = fs::path(FRUITMERGE_SOURCE_DIR) / "assets";
    fs::create_directories(dir_.path() / "Resources");
    fs::create_directory_symlink(source / "Audio", dir_.path() / "Audio");
    for (const char* folder : {"Fruits", "Splash", "UI"})
      fs::create_directory_symlink(source / "Resources" / folder,
                                   dir_.path() / "Resources" / folder);
    if (!settings.empty()) std::ofstream(dir_.path() / "Resources" / kSettingsName) << settings;
  }
  std::string Option() const { return "--assets " + dir_.str(); }
  std::string str() const { return dir_.str(); }

private:
  testsupport::TempDir dir_;
};

std::string Settings(const std::string& endpoint, const std::string& more = "") {
  return R"({"AppsFlyerConfig": {"AppsFlyerDevKey": "", "AppleAppId": ""},
             "EndPointUrlForProduction": ")" +
         endpoint + "\"" + more + "}";
}

// The event file with its journal applied, as the next run of the game would read them.
size_t StoredEvents(const fs::path& data) {
  if (!fs::exists(data / "event-storage-path-3.dat") &&
      !fs::exists(data / "event-storage-path-3.journal"))
    return 0;
  platform::DataFolder::SetPath(data.string());
  const size_t count = tulvex::GameEventStorage().Load().events.size();
  platform::DataFolder::SetPath({}); // back to the default, which this test never uses
  return count;
}

int BestScore(const fs::path& data) {
  std::smatch m;
  const std::string prefs = platform::AtomicFile::ReadText((data / "prefs.json").string());
  return std::regex_search(prefs, m, std::regex(R"("bestScore": (\d+))")) ? std::stoi(m[1]) : -1;
}

TEST(GameUnderFaultsTest, ASettingsAssetTheKitCannotUseLeavesTheGameToPlay) {
  const std::string url = "http://127.0.0.1:9/ev";
  struct Case {
    const char* what;
    std::string settings;
    const char* said; // the one line about it
  };
  const Case cases[] = {
      {"missing", "", "could not start (Event settings: no resource named"},
      {"not JSON", "{\"EndPointUrlForProduction\": ", "the asset is not valid JSON"},
      {"a time-out as text", Settings(url, R"(, "TimeoutSeconds": "30")"),
       "\"TimeoutSeconds\" must be a number of seconds from 1 to 300; 30 is used"},
      {"a time-out of -1", Settings(url, R"(, "TimeoutSeconds": -1)"),
       "\"TimeoutSeconds\" must be a number of seconds from 1 to 300; 30 is used"},
      {"a time-out of 0", Settings(url, R"(, "TimeoutSeconds": 0)"),
       "\"TimeoutSeconds\" must be a number of seconds from 1 to 300; 30 is used"},
      {"the endpoint a number", R"({"EndPointUrlForProduction": 8765})",
       "\"EndPointUrlForProduction\" must be a string"},
      {"a key an array", Settings(url, R"(, "AndroidXAppKey": ["k"])"),
       "\"AndroidXAppKey\" must be a string"},
      {"a key with a line break", Settings(url, R"(, "AndroidXAppKey": "k\r\nX-Evil: 1")"),
       "\"AndroidXAppKey\" holds a control character"},
      {"2 MB", Settings(url, ", \"PrototypeKey\": \"" + std::string(2 << 20, 'k') + "\""),
       "larger than 1048576 bytes"},
      {"nested without end", std::string(1 << 20, '['), "nests deeper than 16 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Assets assets(c.settings);
    testsupport::TempDir data;
    const GameRun run = RunGame("--offline --data-dir " + data.str() + " " + assets.Option());
    ExpectPlaysOn(run, 1);
    EXPECT_EQ(run.Warnings(), 1) << run.out;
    EXPECT_TRUE(run.Has(c.said)) << run.out;
    EXPECT_GT(BestScore(data.path()), 0) << "the game's own file is kept";
  }
}

// Runs `command` as a user who may not write the folder: as root, which may write anything, the
// run drops to "nobody"; otherwise the folder's write bits are taken away.
class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(const fs::path& dir) : dir_(dir) {
    fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  ~ReadOnlyFolder() { fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add); }
  static std::string Shell() {
    return ::geteuid() == 0 ? "exec setpriv --reuid=65534 --regid=65534 --clear-groups %s"
                            : "exec %s";
  }

private:
  fs::path dir_;
};

TEST(GameUnderFaultsTest, AReadOnlyDataFolderIsSaidOnceForEachFileAndNothingInItIsLost) {
  testsupport::TempDir top;
  fs::permissions(top.path(), fs::perms::all, fs::perm_options::add); // "nobody" enters it
  const fs::path data = top.path() / "data";
  ASSERT_EQ(RunGame("--offline --data-dir " + data.string()).status, 0);
  const size_t events = StoredEvents(data);
  const int best = BestScore(data);
  ASSERT_GT(events, 0u);
  GameRun run;
  {
    ReadOnlyFolder readOnly(data);
    run = RunGame("--offline --data-dir " + data.string(), ReadOnlyFolder::Shell());
  }
  // The log file, the event file, the statistics and the preferences, each said once.
  ExpectPlaysOn(run, 4);
  EXPECT_TRUE(run.Has("[GameEventSender] cannot write the event file")) << run.out;
  EXPECT_EQ(StoredEvents(data), events);
  EXPECT_EQ(BestScore(data), best);
}

TEST(GameUnderFaultsTest, AFullDiskOfflineIsSaidOnceAndThePlayGoesOn) {
  // A file size limit (7 KB: POSIX counts 512-byte blocks) fails every write beyond it as a full
  // disk does, with no mount and no root; the event file outgrows it within the round, the
  // small files do not.
  testsupport::TempDir data;
  const GameRun run = RunGame("--offline --data-dir " + data.str(), "ulimit -f 14; exec %s");
  ExpectPlaysOn(run, 2);
  EXPECT_EQ(run.LogLines("warning: [GameEventSender] cannot write the event file"), 1) << run.out;
  EXPECT_GT(BestScore(data.path()), 0);
  EXPECT_GT(StoredEvents(data.path()), 0u) << "the events stored before the disk filled stay";
}

TEST(GameUnderFaultsTest, AnAnswerWhoseBodyNeverEndsFailsThePostAndCostsNoMemory) {
  std::atomic<size_t> served{0};
  testsupport::LocalHttpServer server([&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      // Bounded all the same: 1 GB, far beyond what a client may keep.
      const std::string chunk(64 * 1024, ' ');
      for (int i = 0; i < 16384 && sink.is_writable(); ++i) {
        if (!sink.write(chunk.data(), chunk.size())) return false;
        served += chunk.size();
      }
      sink.done();
      return true;
    });
  });
  Assets assets(Settings(server.Url()));
  testsupport::TempDir data;
  // --verbose: the line that delivery is failing is information, shown on the terminal only so.
  const GameRun run =
      RunGame("--online --verbose --data-dir " + data.str() + " " + assets.Option());
  // Each post fails and is retried quietly after its back-off: one line when failing starts, and
  // no warning.
  ExpectPlaysOn(run, 0);
  ASSERT_GT(server.count(), 0u);
  EXPECT_EQ(run.LogLines("[GameEventSender] delivery is failing"), 1) << run.out;
  EXPECT_TRUE(run.Has("the answer's body went beyond 65536 bytes; transfer aborted")) << run.out;
  EXPECT_LT(served.load(), server.count() * (8u << 20)) << "each transfer was cut short";
  EXPECT_GT(StoredEvents(data.path()), 0u) << "the undelivered events are kept";
}

TEST(GameUnderFaultsTest, ADataFolderThatCannotBeOneEndsTheRunWithAMessage) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "data";
  std::ofstream(file) << "not a folder";
  GameRun run = RunGame("--data-dir " + file.string());
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(run.Has("fruitmerge: the data folder " + file.string() + " is not a folder"))
      << run.out;
  EXPECT_EQ(platform::AtomicFile::ReadText(file.string()), "not a folder");

  struct Case {
    const char* arguments;
    const char* message;
  };
  for (const Case& c : {Case{"--data-dir ''", "--data-dir needs a folder name"},
                        Case{"--seconds nan", "--seconds expects a finite number"},
                        Case{"--seconds inf", "--seconds expects a finite number"}}) {
    SCOPED_TRACE(c.arguments);
    run = RunGame(c.arguments);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_TRUE(run.Has(std::string("fruitmerge: ") + c.message)) << run.out;
  }
}

// A FIFO or a folder in place of each data file: moved aside with one warning, made anew where
// an offline run writes it, and never waited on.
TEST(GameUnderFaultsTest, WhatIsNoRegularFileInPlaceOfADataFileIsMovedAside) {
  const char* const files[] = {"event-storage-path-3.dat",
                               "event-storage-path-3.batch",
                               "game_event_iid.dat",
                               "proto_info_storage.data",
                               "prefs.json",
                               "advertising_id"};
  for (const bool fifo : {true, false}) {
    for (const char* name : files) {
      SCOPED_TRACE(std::string(fifo ? "a FIFO as " : "a folder as ") + name);
      testsupport::TempDir data;
      const fs::path path = data.path() / name;
      if (fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      } else {
        fs::create_directory(path);
        std::ofstream(path / "inside") << "x";
      }
      const GameRun run = RunGame("--offline --data-dir " + data.str());
      ExpectPlaysOn(run, 1);
      EXPECT_EQ(run.Warnings(), 1) << run.out;
      int aside = 0;
      for (const auto& entry : fs::directory_iterator(data.path()))
        if (entry.path().filename().string().rfind(std::string(name) + ".damaged-", 0) == 0) {
          ++aside;
          EXPECT_EQ(entry.symlink_status().type(),
                    fifo ? fs::file_type::fifo : fs::file_type::directory);
        }
      EXPECT_EQ(aside, 1);
      // The batch count is written only when a batch is posted.
      if (std::string(name) != "event-storage-path-3.batch") {
        EXPECT_TRUE(fs::is_regular_file(path)) << "made anew";
      }
    }
  }
}

TEST(GameUnderFaultsTest, ASecondInstanceOnTheSameFolderSaysSoAndSavesNothing) {
  testsupport::TempDir top;
  const fs::path data = top.path() / "data", tmp = top.path() / "tmp";
  fs::create_directories(tmp);
  // The first plays two rounds, the second starts while it plays, in a temporary folder of its
  // own (TMPDIR) that must be gone after it.
  const std::string bin = std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge";
  const std::string common =
      " --headless --autoplay --seed 5 --offline --data-dir " + data.string();
  const fs::path firstOut = top.path() / "first.out";
  const GameRun second =
      RunGame("--offline --data-dir " + data.string(),
              "timeout 600 " + bin + common + " --rounds 2 --seconds 2000 >" + firstOut.string() +
                  " 2>&1 & until [ -e " + (data / "game_event_iid.dat").string() +
                  " ]; do sleep 0.05; done; TMPDIR=" + tmp.string() + " %s; wait");
  const GameRun first{0, platform::AtomicFile::ReadText(firstOut.string())};
  ExpectPlaysOn(second, 1);
  EXPECT_TRUE(second.Has("warning: The data folder " + data.string() +
                         " is in use by another instance of the game: playing without saving"))
      << second.out;
  EXPECT_EQ(first.Warnings(), 0) << first.out;
  EXPECT_TRUE(first.Has("round 2: score")) << first.out;
  EXPECT_TRUE(fs::is_empty(tmp));
  // Only the first's events: one start of the application, two rounds.
  const auto events = tulvex::GameEventStorage::DecodeEvents(
      platform::AtomicFile::Read((data / "event-storage-path-3.dat").string()));
  int starts = 0, levels = 0;
  for (const auto& e : events) {
    const std::string json = tulvex::Event::ToJson({e});
    starts += json.find("\"application_start\"") != std::string::npos;
    levels += json.find("\"start_level\"") != std::string::npos;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(levels, 2);
}

TEST(GameUnderFaultsTest, AHugePreferencesFileIsRefusedBeforeItIsRead) {
  for (const char* what : {"size", "depth"}) {
    SCOPED_TRACE(what);
    testsupport::TempDir data;
    std::ofstream(data.path() / "prefs.json")
        << (std::string(what) == "size" ? std::string(10 << 20, '[')
                                        : std::string(1000, '[') + std::string(1000, ']'));
    const GameRun run = RunGame("--offline --data-dir " + data.str());
    ExpectPlaysOn(run, 1);
    EXPECT_TRUE(run.Has("warning: [Preferences] Damaged preferences file")) << run.out;
    EXPECT_GT(BestScore(data.path()), 0);
  }
}

} // namespace

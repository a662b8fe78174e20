// The kit's stored files damaged in the ways a cut-short write or a bad sector leaves them: cut
// at every length, every byte changed in turn, a folder in the file's place. Every version must
// either read as a valid file or give one warning line and be moved aside whole; no error may
// escape the reading, and nothing may crash (the sanitizer build runs this too).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Tulvex/Core/CoroutineLauncher.h"
#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"
#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "Tulvex/GameEvent/Storage/InstallationIdProvider.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Ref.h"
#include "platform/net/Reachability.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Preferences.h"
#include "platform/storage/nrbf/Documents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The statistics store needs a launcher only for its delayed writes, which reading never starts.
struct NoLauncher : tulvex::CoroutineLauncher {
  platform::TaskHandle StartCoroutineTask(platform::Task) override {
    throw std::logic_error("reading the statistics file started a task");
  }
  void StopCoroutineTask(platform::TaskHandle) override {}
};

struct FileKind {
  const char* name;
  std::function<std::string()> path;
  Bytes good;
  std::string warning;        // how the warning line starts
  std::function<void()> load; // reads the file the way the kit does when it starts
};

// One event with a field of each kind: small, since every byte of it costs a few reads below.
Bytes EventFile() {
  tulvex::Event::Builder event("start_level", R"({"levelId":1})");
  event.Put("local_ts_millis", 17).Put("online", false);
  return tulvex::GameEventStorage::EncodeEvents({event.Build()});
}

std::vector<FileKind> Kinds() {
  const std::string prefs = "{\n  \"bestScore\": 120,\n  \"volume\": -3\n}\n";
  return {
      {"event file", [] { return tulvex::GameEventStorage::EventStorageFilePath(); }, EventFile(),
       "[GameEventStorage] Unreadable event file ",
       [] { tulvex::GameEventStorage().GetSavedEvents(); }},
      {"id file", [] { return tulvex::InstallationIdProvider::InstallationIdFilePath(); },
       platform::nrbf::Documents::WriteString("0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d"),
       "[InstallationIdProvider] Unreadable installation id file ",
       [] { tulvex::InstallationIdProvider().GetInstallationId(); }},
      {"statistics file", [] { return tulvex::ProtoDataStorageFile::STORAGE_FILE_PATH(); },
       platform::nrbf::Documents::WriteStats(
           {{"played_games", 3}, {"total_app_time", 12.5f}, {"soft_currency", -7}}),
       "[ProtoData] Unreadable statistics file ",
       [] {
         NoLauncher launcher;
         tulvex::ProtoDataStorageFile(&launcher).GetSavedDatas();
       }},
      {"preferences file", [] { return platform::Preferences::FilePath(); },
       Bytes(prefs.begin(), prefs.end()), "[Preferences] Damaged preferences file ",
       [] {
         platform::Preferences::Reload();
         platform::Preferences::GetInt("bestScore");
       }},
  };
}

// Every cut of a good file, and every byte of it changed: all its bits flipped on even offsets
// (a length turns huge), its lowest bit on odd ones (a length or a count one off).
std::vector<Bytes> Damaged(const Bytes& good) {
  std::vector<Bytes> out;
  for (size_t n = 0; n < good.size(); ++n) out.emplace_back(good.begin(), good.begin() + n);
  for (size_t i = 0; i < good.size(); ++i) {
    Bytes b = good;
    b[i] ^= i % 2 == 0 ? 0xFF : 0x01;
    out.push_back(std::move(b));
  }
  return out;
}

class MalformedFilesTest : public ::testing::Test {
protected:
  MalformedFilesTest() { platform::DataFolder::SetPath(dir.path()); }
  ~MalformedFilesTest() override {
    platform::Preferences::Reload();
    platform::DataFolder::SetPath({});
  }

  std::vector<fs::path> Aside(const std::string& path) const {
    std::vector<fs::path> out;
    const std::string prefix = fs::path(path).filename().string() + ".damaged-";
    for (auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
  }

  static void Put(const std::string& path, const Bytes& bytes) {
    // A plain write: this many files would spend minutes in the atomic writer's flushes.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  testsupport::TempDir dir;
};

TEST_F(MalformedFilesTest, EveryDamagedFileReadsOrIsMovedAsideWithOneWarning) {
  for (const FileKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = kind.path();
    int readAsValid = 0;
    int movedAside = 0;
    int faults = 0;
    auto fault = [&](const std::string& what, size_t variant) {
      if (++faults <= 5) ADD_FAILURE() << "variant " << variant << ": " << what;
    };
    const std::vector<Bytes> variants = Damaged(kind.good);
    for (size_t v = 0; v < variants.size(); ++v) {
      const Bytes& bytes = variants[v];
      Put(path, bytes);
      testsupport::LogCapture log;
      try {
        kind.load();
      } catch (const std::exception& e) {
        fault(std::string("an error escaped: ") + e.what(), v);
        fs::remove(path);
        continue;
      }
      if (log.lines().empty()) {
        ++readAsValid;
        if (!platform::AtomicFile::Exists(path) || platform::AtomicFile::Read(path) != bytes)
          fault("read as valid, yet the file was moved or changed", v);
        continue;
      }
      ++movedAside;
      const auto aside = Aside(path);
      if (log.lines().size() != 1 || log.lines()[0].type != platform::LogType::Warning ||
          !log.lines()[0].text.starts_with(kind.warning + path))
        fault("not one warning line: " + log.lines()[0].text, v);
      if (aside.size() != 1 || platform::AtomicFile::Read(aside[0].string()) != bytes)
        fault("not moved aside whole", v);
      for (auto& a : aside) fs::remove(a);
    }
    EXPECT_EQ(faults, 0);
    EXPECT_GT(movedAside, 0);
    EXPECT_EQ(readAsValid + movedAside + faults, static_cast<int>(variants.size()));
    RecordProperty(std::string(kind.name) + " read as valid", readAsValid);
    fs::remove(path);
  }
}

TEST_F(MalformedFilesTest, AFolderInTheFilesPlaceIsMovedAsideToo) {
  for (const FileKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string path = kind.path();
    fs::create_directory(path);
    fs::create_directory(path + "/inside");
    testsupport::LogCapture log;
    EXPECT_NO_THROW(kind.load());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].text.starts_with(kind.warning + path)) << log.lines()[0].text;
    const auto aside = Aside(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_directory(aside[0] / "inside")) << "kept for inspection";
    EXPECT_FALSE(fs::is_directory(path));
  }
}

// The whole kit starting on a data folder whose four files are all damaged, as the game starts
// it: the sender with its event and id files, the graph with the statistics store, and the
// preferences. Each file gives its warning and is moved aside, and the kit works on.
TEST_F(MalformedFilesTest, TheKitStartsOnAFolderOfDamagedFiles) {
  const std::vector<FileKind> kinds = Kinds();
  for (const FileKind& kind : kinds)
    Put(kind.path(), Bytes(kind.good.begin(), kind.good.end() - 3));
  platform::Preferences::Reload();
  platform::Reachability::SetOverride(platform::NetworkReachability::NotReachable);
  testsupport::LogCapture log;
  {
    platform::Engine engine;
    auto& sender = engine.CreateObject("GameEventSender").AddComponent<tulvex::GameEventSender>();
    auto& time = engine.CreateObject("ProtoTime").AddComponent<tulvex::ProtoTimeManagerBehavior>();
    auto& fps = engine.CreateObject("Fps").AddComponent<tulvex::FpsManagerBehavior>();
    auto& graph = engine.CreateObject("Graph").AddComponent<tulvex::ApplicationGraph>();
    graph._gameEventSender = platform::RefTo(sender);
    graph._protoTimeManager = platform::RefTo(time);
    graph._fpsManager = platform::RefTo(fps);
    graph.Init(tulvex::LogLevel::Release, 30);
    EXPECT_EQ(platform::Preferences::GetInt("bestScore", -1), -1);
    sender.SendEvent("after_damage", "");
    platform::Preferences::SetInt("bestScore", 5);
    for (int i = 0; i < 60 * 8; ++i) engine.Frame(1.0f / 60); // past the statistics' writes
  }
  platform::Reachability::SetOverride(std::nullopt);

  for (const FileKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string path = kind.path();
    int warnings = 0;
    for (auto& line : log.lines()) warnings += line.text.starts_with(kind.warning + path);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(Aside(path).size(), 1u);
    // The kit has written a good file again in the damaged one's place.
    ASSERT_TRUE(platform::AtomicFile::Exists(path));
    testsupport::LogCapture again;
    kind.load();
    EXPECT_TRUE(again.lines().empty()) << again.texts().front();
  }
  for (auto& line : log.lines()) EXPECT_NE(line.type, platform::LogType::Error) << line.text;
  bool stored = false;
  for (auto& e : tulvex::GameEventStorage().GetSavedEvents())
    stored |= tulvex::Event::ToJson({e}).find("after_damage") != std::string::npos;
  EXPECT_TRUE(stored);
  platform::Preferences::Reload();
  EXPECT_EQ(platform::Preferences::GetInt("bestScore"), 5);
}

} // namespace

/*
 * Checks the inspector on files made by the kit's own storage classes and on graphs built by hand,
 * both in process and through the built executable. SetUp makes a new folder for each test and
 * sets it as the data folder, so it has to come before any storage class is used. The in-process
 * result is compared with the expected JSON first, and Run() then shows whether the tool prints
 * the same and ends with the right status.
 */
#include "tools/inspect/FileInspector.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "Tulvex/GameEvent/Storage/InstallationIdProvider.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Documents.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"

using inspect::FileInspector;
using Json = FileInspector::Json;
using tulvex::Event;

namespace {

class FileInspectorTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "inspect-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and the folder's
    // name is known only after the call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    platform::DataFolder::SetPath(dir);
  }
  void TearDown() override {
    // Cleared before the folder goes, so that the shared setting does not keep naming a deleted
    // folder.
    platform::DataFolder::SetPath({});
    std::filesystem::remove_all(dir);
  }

  // Runs the tool and gives its exit status and standard output.
  std::pair<int, std::string> Run(const std::string& file) {
    // The quotes let the path hold spaces, but it must not hold a single quote itself. The tool's
    // error text is dropped.
    std::string command = std::string(INSPECT_EXECUTABLE) + " '" + file + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> buffer{};
    size_t n;
    // Reads to the end before pclose(); closing early could end the tool with SIGPIPE in the
    // middle of a long output.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      out.append(buffer.data(), n);
    int status = ::pclose(pipe);
    // pclose() gives a wait status, not an exit code: on Linux an exit with 1 arrives as 256. -1
    // stands for a command that did not exit normally.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  }

  std::filesystem::path dir;
};

TEST_F(FileInspectorTest, EventFileShowsEachEventAsWritten) {
  // The fields cover a bool, a number beyond 32 bits and a negative one; the values hold quotes
  // and a line break, which must survive the escaping.
  std::vector<Event> events = {
      Event::Builder("start_level", "{\"levelId\":1}")
          .Put("installation_id", "abc")
          .Put("online", false)
          .Put("local_ts_millis", int64_t{1718000000123})
          .Build(),
      Event::Builder("exit_menu", "line\nquote\"").Put("n", int64_t{-5}).Build()};
  tulvex::GameEventStorage().SaveEvents(events);

  // Objects of ordered_json are equal only when their keys come in the same order, so this pins
  // the order of the fields too.
  Json expected = Json::parse(R"({"file": "events", "count": 2, "events": [
      {"event_type": "start_level", "value": "{\"levelId\":1}", "installation_id": "abc",
       "online": false, "local_ts_millis": 1718000000123},
      {"event_type": "exit_menu", "value": "line\nquote\"", "n": -5}]})");
  const std::string path = tulvex::GameEventStorage::EventStorageFilePath();
  EXPECT_EQ(FileInspector::InspectFile(path), expected);
  auto [status, out] = Run(path);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Json::parse(out), expected);
}

TEST_F(FileInspectorTest, IdAndStatisticsFilesShowTheirValues) {
  // The folder starts empty, so this call has to leave behind the file that is inspected next.
  const std::string id = tulvex::InstallationIdProvider().GetInstallationId();
  EXPECT_EQ(FileInspector::InspectFile(tulvex::InstallationIdProvider::InstallationIdFilePath()),
            Json({{"file", "installation id"}, {"installation_id", id}}));

  const std::string stats = (dir / "proto_info_storage.data").string();
  platform::AtomicFile::Write(stats, platform::nrbf::Documents::WriteStats(
                                         {{"played_games", 3}, {"total_app_time", 0.1f}}));
  Json shown = FileInspector::InspectFile(stats);
  EXPECT_EQ(shown["file"], "statistics");
  // The library treats 3 and 3.0 as equal, so the type needs a check of its own beside the value.
  EXPECT_TRUE(shown["statistics"]["played_games"].is_number_integer());
  EXPECT_EQ(shown["statistics"]["played_games"], 3);
  EXPECT_TRUE(shown["statistics"]["total_app_time"].is_number_float());
  // An exact comparison works because the float is shown by its shortest digits; 0.1f merely
  // widened to double is slightly more than 0.1 and would fail.
  EXPECT_EQ(shown["statistics"]["total_app_time"].get<double>(), 0.1);
  auto [status, out] = Run(stats);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Json::parse(out), shown);
}

TEST_F(FileInspectorTest, OtherGraphsAndBadFiles) {
  auto root = platform::nrbf::ClassObject::Make("Ns.Save", "Game");
  root->Add("name", platform::nrbf::TypeInfo::String(),
            platform::nrbf::Value::Inline(platform::nrbf::StringObject::Make("slot")));
  Json shown = FileInspector::Inspect(platform::nrbf::Writer::Write(root));
  EXPECT_EQ(shown, Json::parse(R"({"file": "object graph",
                                   "root": {"name": "slot", "__class__": "Ns.Save"}})"));

  // A Dictionary<string,object> of booleans is no statistics file, but it is still shown.
  Json booleans = FileInspector::Inspect(
      platform::nrbf::Writer::Write(platform::nrbf::Collections::MakeDictionary(
          platform::nrbf::GenericArgument::String(), platform::nrbf::GenericArgument::Object(),
          {{platform::nrbf::Value::Inline(platform::nrbf::StringObject::Make("TandC")),
            platform::nrbf::Value::Of(platform::nrbf::Primitive::Boolean(true))}})));
  // The type name does match that of a statistics file, so the decoder runs and refuses the
  // boolean; what is checked here is the fallback after that.
  EXPECT_EQ(booleans["file"], "object graph");
  EXPECT_EQ(booleans["root"], Json({{"TandC", true}}));
  EXPECT_NE(booleans["not_readable_by_the_kit"].get<std::string>().find("Boolean"),
            std::string::npos);

  const std::string bad = (dir / "bad.dat").string();
  // The length is given because the text begins with a zero byte, at which a string_view made from
  // the bare literal would end.
  platform::AtomicFile::Write(bad, std::string_view("\x00\x01", 2));
  EXPECT_THROW(FileInspector::InspectFile(bad), std::runtime_error);
  // 1 is the tool's status for a caught exception, as opposed to 2 for wrong usage; a missing file
  // must end the same way.
  EXPECT_EQ(Run(bad).first, 1);
  EXPECT_EQ(Run((dir / "missing").string()).first, 1);
}

} // namespace

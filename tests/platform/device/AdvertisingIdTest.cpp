/*
 * Requests an advertising id and checks the answer that arrives through a callback, along with the
 * file in the data folder that makes the id last. Request only queues a callback; the reply lands
 * in replies once engine.Frame runs, so a test requests, steps a frame, then compares. The data
 * folder path and the test hooks are static state shared by all tests, which is why the fixture
 * sets them before each test and resets them after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/device/AdvertisingId.h"
#include "platform/engine/Engine.h"
#include "platform/storage/DataFolder.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

struct Reply {
  std::optional<std::string> identifier;
  bool trackingEnabled;
  std::string error;
};

class AdvertisingIdTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataFolder::SetPath(dir.path());
    AdvertisingId::ResetTestHooks();
  }
  // Runs before the members are destroyed, so the shared path stops pointing at the temporary
  // folder while that folder still exists.
  void TearDown() override {
    AdvertisingId::ResetTestHooks();
    DataFolder::SetPath("");
  }
  void Request() {
    AdvertisingId::RequestAdvertisingIdentifierAsync(
        [this](std::optional<std::string> id, bool tracking, std::string error) {
          replies.push_back({std::move(id), tracking, std::move(error)});
        });
  }
  // Gives the first line without its newline, or an empty string if the file cannot be opened.
  std::string FileText() const {
    std::ifstream in(dir.path() / "advertising_id");
    std::string text;
    std::getline(in, text);
    return text;
  }

  testsupport::TempDir dir;
  Engine engine;
  std::vector<Reply> replies;
};

// A random (version 4) UUID in lower case: the third group starts with 4 and the fourth with 8, 9,
// a or b. regex_match needs the whole string to fit, so a stray newline would fail.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

TEST_F(AdvertisingIdTest, AnswersOnALaterFrameWithAStoredIdThatStaysTheSame) {
  Request();
  EXPECT_TRUE(replies.empty()); // never within the call
  engine.Frame(1.0f / 60);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].identifier);
  EXPECT_TRUE(std::regex_match(*replies[0].identifier, kUuid));
  EXPECT_TRUE(replies[0].trackingEnabled);
  EXPECT_EQ(replies[0].error, "");
  EXPECT_EQ(FileText(), *replies[0].identifier);

  // Two requests in flight at once are both answered, with the same id.
  Request();
  Request();
  engine.Frame(1.0f / 60);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[1].identifier, replies[0].identifier);
  EXPECT_EQ(replies[2].identifier, replies[0].identifier);
  // Counts the first request too. The exact number needs a count that starts from zero in each
  // test.
  EXPECT_EQ(AdvertisingId::requestCount(), 3);
}

TEST_F(AdvertisingIdTest, AnIdStoredByAnEarlierRunIsKept) {
  const std::string earlier = "0f1e2d3c-4b5a-4968-8776-655443322110";
  // The newline belongs to the file, not to the id: the reply must equal the text without it.
  std::ofstream(dir.path() / "advertising_id") << earlier << "\n";
  Request();
  engine.Frame(1.0f / 60);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].identifier, earlier);
}

TEST_F(AdvertisingIdTest, AFileWithoutAnIdIsKeptAsideAndReplaced) {
  testsupport::LogCapture log;
  std::ofstream(dir.path() / "advertising_id") << "not an id";
  Request();
  engine.Frame(1.0f / 60);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].identifier);
  EXPECT_TRUE(std::regex_match(*replies[0].identifier, kUuid));
  EXPECT_EQ(FileText(), *replies[0].identifier);
  // The name given to the old file is left open: whatever else lies in the folder must be exactly
  // one file with the old content.
  int aside = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().filename() != "advertising_id") {
      std::ifstream in(entry.path());
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "not an id");
      ++aside;
    }
  EXPECT_EQ(aside, 1);
  EXPECT_TRUE(log.Contains("holds no id"));
}

// A data folder that cannot hold the file (here there is none: a file stands in its place) costs
// the id its lasting, not the run's events: the run has an id of its own, and says so.
TEST_F(AdvertisingIdTest, WithoutAUsableDataFolderItAnswersAnIdOfThisRunAlone) {
  std::ofstream(dir.path() / "file") << "x";
  // A path below a regular file can never become a directory, so storing fails whatever the user's
  // permissions are.
  DataFolder::SetPath(dir.path() / "file" / "below");
  testsupport::LogCapture log;
  Request();
  engine.Frame(1.0f / 60);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].identifier);
  EXPECT_TRUE(std::regex_match(*replies[0].identifier, kUuid)) << *replies[0].identifier;
  // The caller is not told of the storage failure; only the log is, in a single line.
  EXPECT_EQ(replies[0].error, "");
  ASSERT_EQ(log.lines().size(), 1u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // reason in the parentheses open.
  EXPECT_EQ(log.lines()[0].text.rfind("The advertising id cannot be stored (", 0), 0u);
}

TEST_F(AdvertisingIdTest, TestHooksSetTheAnswerOrSilenceIt) {
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{std::nullopt, false, "no play services"});
  Request();
  // Changed while the first request is still waiting. That request must still get the earlier
  // answer, so the answer is fixed at the time of the request, not of delivery.
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{"", true, ""});
  Request();
  engine.Frame(1.0f / 60);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_FALSE(replies[0].identifier);
  EXPECT_EQ(replies[0].error, "no play services");
  // An empty identifier is still an identifier and must not turn into the missing one of the first
  // reply.
  EXPECT_EQ(replies[1].identifier, std::optional<std::string>(""));

  AdvertisingId::SetTestAnswer(std::nullopt);
  AdvertisingId::SetNeverAnswer(true);
  Request();
  for (int i = 0; i < 10; ++i) engine.Frame(1.0f / 60);
  EXPECT_EQ(replies.size(), 2u);
  // The unanswered request is counted as well.
  EXPECT_EQ(AdvertisingId::requestCount(), 3);
  // Neither the set answers nor the silence may create a stored id.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "advertising_id"));
}

TEST_F(AdvertisingIdTest, AHandlerThatThrowsIsReportedAndTheGameGoesOn) {
  testsupport::LogCapture log;
  AdvertisingId::RequestAdvertisingIdentifierAsync(
      [](std::optional<std::string>, bool, std::string) { throw std::runtime_error("boom"); });
  // Queued behind the throwing handler and due in the same frame, so its reply shows that the
  // exception does not stop the remaining callbacks.
  Request();
  engine.Frame(1.0f / 60);
  EXPECT_TRUE(log.Contains("boom"));
  EXPECT_EQ(replies.size(), 1u);
}

} // namespace

/*
 * Runs an EventCollector inside the test process and sends it real HTTP requests on the local
 * machine. The fixture starts the collector on a free port with a store in a temporary folder, and
 * gathers its report lines under a mutex. The tests then compare three views of the same traffic:
 * the answer the client got, the collector's counters and the rows read back from the file. The
 * later tests switch on the deliberate failures and check what is stored in each mode.
 */
#include "tools/collector/EventCollector.h"

#include "CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace collector {
namespace {

using testing::KitHeaders;
using testing::ReadRows;
using testing::TempFolder;

// Two events as the kit's batch writer writes them: the value text is a string whose quotes
// carry a backslash.
const std::string kBatch =
    R"({"events":[)"
    R"({"event_type":"app_ids","value":"{\"app_key\":\"k\",\"bundle\":\"com.example\"}",)"
    R"("installation_id":"iid-1","vendor_id":"android-vendor-id","apps_flyer_id":"",)"
    R"("online":true,"local_ts_millis":1700000000123},)"
    R"({"event_type":"simulate_ad_display","value":"","installation_id":"iid-1",)"
    R"("vendor_id":"android-vendor-id","apps_flyer_id":"","online":false,"local_ts_millis":-5})"
    R"(]})";

// A test calls StartCollector before Post, as the client exists only from then on. It may start
// again after stopping the collector, and the second run opens the same file.
class CollectorTest : public ::testing::Test {
protected:
  void StartCollector(CollectorOptions options = {}) {
    // Port 0 lets the system pick a free one, and collector_->port() tells which. Both assignments
    // override what the test passed in.
    options.port = 0;
    options.dbPath = db_;
    collector_ = std::make_unique<EventCollector>(options, [this](const std::string& line) {
      // The collector calls this from its server threads while the test thread may be reading the
      // lines.
      std::lock_guard lock(linesMutex_);
      lines_.push_back(line);
    });
    collector_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", collector_->port());
    // A missing answer ends the request after 10 seconds. Tests of slow answers set a shorter
    // limit.
    client_->set_read_timeout(10, 0);
  }

  // The result converts to false when no answer arrived, so tests check it before they read the
  // status.
  httplib::Result Post(const std::string& body, httplib::Headers headers = KitHeaders(),
                       const std::string& contentType = "application/json") {
    return client_->Post("/ev", headers, body, contentType);
  }

  std::vector<std::string> Lines() {
    // Returns a copy made under the lock, so the caller can go through it while new lines arrive.
    std::lock_guard lock(linesMutex_);
    return lines_;
  }

  TempFolder folder_;
  // Built from folder_, which must therefore be declared before it.
  std::string db_ = folder_.File("events.db");
  std::unique_ptr<EventCollector> collector_;
  std::unique_ptr<httplib::Client> client_;
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};

TEST_F(CollectorTest, StoresEachEventOfABatchAsARow) {
  StartCollector();
  auto result = Post(kBatch);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(collector_->storedEventCount(), 2);

  const auto rows = ReadRows(db_);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].eventType, "app_ids");
  EXPECT_EQ(rows[0].installationId, "iid-1");
  EXPECT_EQ(rows[0].localTsMillis, "1700000000123");
  EXPECT_EQ(rows[0].online, "1");
  // The app key is a secret: a key this short keeps none of its characters.
  EXPECT_EQ(rows[0].value, R"({"app_key":"****","bundle":"com.example"})");
  EXPECT_EQ(
      rows[0].raw,
      R"({"event_type":"app_ids","value":"{\"app_key\":\"****\",\"bundle\":\"com.example\"}",)"
      R"("installation_id":"iid-1","vendor_id":"android-vendor-id","apps_flyer_id":"",)"
      R"("online":true,"local_ts_millis":1700000000123})");
  EXPECT_TRUE(
      std::regex_match(rows[0].receivedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << rows[0].receivedAt;
  EXPECT_EQ(rows[1].eventType, "simulate_ad_display");
  EXPECT_EQ(rows[1].value, "");
  EXPECT_EQ(rows[1].online, "0");
  EXPECT_EQ(rows[1].localTsMillis, "-5");

  EXPECT_EQ(Lines(), std::vector<std::string>{"batch of 2 events: app_ids, simulate_ad_display"});
}

TEST_F(CollectorTest, LeavesOutMissingOptionalColumnsAndSummarisesRepeats) {
  StartCollector();
  const std::string body = R"({"events":[{"event_type":"enter_menu","value":"{}"},)"
                           R"({"event_type":"enter_menu","value":"{}"},)"
                           R"({"event_type":"exit_menu","value":"{}"}]})";
  auto result = Post(body);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const auto rows = ReadRows(db_);
  ASSERT_EQ(rows.size(), 3u);
  // ReadRows shows NULL as "<null>", which keeps a missing field apart from an empty text.
  EXPECT_EQ(rows[0].installationId, "<null>");
  EXPECT_EQ(rows[0].localTsMillis, "<null>");
  EXPECT_EQ(rows[0].online, "<null>");
  // The report names a repeated type once with its count, so three events give two entries.
  EXPECT_EQ(Lines(), std::vector<std::string>{"batch of 3 events: enter_menu x2, exit_menu"});
}

TEST_F(CollectorTest, StoresABatchOnceUnderItsIdempotencyKey) {
  StartCollector();
  auto keyed = [](const std::string& key) {
    httplib::Headers headers = KitHeaders();
    headers.emplace("Idempotency-Key", key);
    return headers;
  };
  // The first and third batch are stored with two events each, and the second repeats the key of
  // the first. The batch without a key below adds two more, which makes 6 rows and 1 repeat.
  for (const char* key : {"\"k1\"", "\"k1\"", "\"k2\""}) {
    auto result = Post(kBatch, keyed(key));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << key;
  }
  ASSERT_TRUE(Post(kBatch)); // without a key nothing can be told apart
  EXPECT_EQ(ReadRows(db_).size(), 6u);
  EXPECT_EQ(collector_->storedEventCount(), 6);
  EXPECT_EQ(collector_->repeatedBatchCount(), 1);
  // Entry 1 belongs to the second request, the one that repeats the key.
  EXPECT_EQ(Lines().at(1), "repeated batch of 2 events: app_ids, simulate_ad_display, stored "
                           "before under its Idempotency-Key");

  // A key is remembered in the file, across restarts of the collector.
  collector_->Stop();
  // The new collector has seen no request yet, so it can know the key k2 only from the file. The
  // row count stays at 6.
  StartCollector();
  ASSERT_TRUE(Post(kBatch, keyed("\"k2\"")));
  EXPECT_EQ(ReadRows(db_).size(), 6u);

  // These keys are too long, contain a space or contain a control character. Each is answered with
  // 400.
  for (const std::string& bad :
       {std::string(300, 'k'), std::string("a b"), std::string("\"k\x01\"")}) {
    auto result = Post(kBatch, keyed(bad));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << bad;
  }
}

// An empty events array is a valid batch, unlike the bodies refused with 400 further down.
TEST_F(CollectorTest, AcceptsAnEmptyBatch) {
  StartCollector();
  auto result = Post(R"({"events":[]})");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(ReadRows(db_).empty());
}

TEST_F(CollectorTest, RefusesARequestWithoutAnyOfTheKitHeaders) {
  StartCollector();
  const std::vector<std::string> kit = {"Content-Type: application/json", "X-Device-Type: android",
                                        "X-App-Version: 1.0.0", "X-App-Key: test-key",
                                        "User-Agent: com.example.fruitmerge-android-1.0.0"};
  // First shows that the full set of headers is accepted, so a later 400 comes from the one header
  // that was changed. The batch is empty and adds nothing to the counts below.
  ASSERT_EQ(testing::RawPost(collector_->port(), kit, R"({"events":[]})"), 200);
  for (std::size_t left = 0; left < kit.size(); ++left) {
    // A prototype's empty app key arrives as an empty header, or none: both are taken unless
    // --key asks for one.
    const int expected = kit[left].rfind("X-App-Key", 0) == 0 ? 200 : 400;
    auto headers = kit;
    headers.erase(headers.begin() + static_cast<std::ptrdiff_t>(left));
    EXPECT_EQ(testing::RawPost(collector_->port(), headers, kBatch), expected) << kit[left];
    auto empty = kit;
    // Keeps the text up to and including the colon: "X-App-Key: test-key" becomes "X-App-Key:".
    empty[left] = kit[left].substr(0, kit[left].find(':') + 1);
    EXPECT_EQ(testing::RawPost(collector_->port(), empty, kBatch), expected) << empty[left];
  }
  auto wrongContentType = Post(kBatch, KitHeaders(), "text/plain");
  ASSERT_TRUE(wrongContentType);
  EXPECT_EQ(wrongContentType->status, 400);
  EXPECT_NE(wrongContentType->body.find("Content-Type"), std::string::npos);

  // Only the two batches without a key, or with an empty one, are stored.
  EXPECT_EQ(collector_->storedEventCount(), 2 * 2);
  EXPECT_EQ(ReadRows(db_).size(), 2u * 2u);
}

TEST_F(CollectorTest, RefusesAnotherAppKeyWhenOneIsRequired) {
  CollectorOptions options;
  options.appKey = "the-key";
  StartCollector(options);
  auto wrong = Post(kBatch); // KitHeaders carry "test-key"
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400);
  auto headers = KitHeaders();
  // Headers can hold several values under one name, so without the erase the request would carry
  // both keys.
  headers.erase("X-App-Key");
  headers.emplace("X-App-Key", "the-key");
  auto right = Post(kBatch, headers);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 200);
  EXPECT_EQ(ReadRows(db_).size(), 2u);
}

TEST_F(CollectorTest, RefusesBodiesThatAreNotABatchOfFlatEvents) {
  StartCollector();
  // The first bodies are not valid JSON, the next have the wrong outer shape, and the rest hold a
  // bad event. An event needs event_type and value, both as text where given. A fraction such as
  // 1.5 is no valid local_ts_millis, and a nested object is refused too.
  const std::vector<std::string> bodies = {
      "",
      "not json",
      R"({"events":[)",
      "[]",
      R"({"events":{}})",
      R"({"batch":[]})",
      R"({"events":[],"extra":1})",
      R"({"events":[1]})",
      R"({"events":[{"value":""}]})",
      R"({"events":[{"event_type":"a"}]})",
      R"({"events":[{"event_type":7,"value":""}]})",
      R"({"events":[{"event_type":"a","value":"","online":"yes"}]})",
      R"({"events":[{"event_type":"a","value":"","local_ts_millis":1.5}]})",
      R"({"events":[{"event_type":"a","value":"","nested":{"x":1}}]})",
      // A raw line feed inside a string is not JSON.
      "{\"events\":[{\"event_type\":\"a\",\"value\":\"line\nfeed\"}]}",
      // One bad event spoils the whole batch.
      R"({"events":[{"event_type":"a","value":""},{"event_type":"b"}]})",
  };
  for (const auto& body : bodies) {
    auto result = Post(body);
    ASSERT_TRUE(result) << body;
    EXPECT_EQ(result->status, 400) << body;
    // A refusal has to carry some text in its body, whatever its wording.
    EXPECT_FALSE(result->body.empty()) << body;
  }
  EXPECT_EQ(collector_->storedEventCount(), 0);
  EXPECT_TRUE(ReadRows(db_).empty());
}

// A share of 1 leaves nothing to chance. The requests still count as received, so requestCount is
// 3 while nothing is stored.
TEST_F(CollectorTest, FailsEveryRequestWithTheStatusWhenTheShareIsOne) {
  CollectorOptions options;
  options.failShare = 1.0;
  StartCollector(options);
  for (int i = 0; i < 3; ++i) {
    auto result = Post(kBatch);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
  }
  EXPECT_EQ(collector_->requestCount(), 3);
  EXPECT_EQ(collector_->storedEventCount(), 0);
  EXPECT_TRUE(ReadRows(db_).empty());
}

TEST_F(CollectorTest, FailsEveryKthRequestWithTheChosenStatus) {
  CollectorOptions options;
  options.failEvery = 2;
  options.failStatus = 503;
  StartCollector(options);
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) {
    auto result = Post(kBatch);
    ASSERT_TRUE(result);
    statuses.push_back(result->status);
  }
  // With failEvery at 2, requests 2 and 4 fail. Requests 1 and 3 store two events each, which
  // gives the 4 rows below.
  EXPECT_EQ(statuses, (std::vector<int>{200, 503, 200, 503}));
  EXPECT_EQ(ReadRows(db_).size(), 4u);
}

TEST_F(CollectorTest, FailsAboutTheChosenShareAtRandom) {
  CollectorOptions options;
  options.failShare = 0.5;
  options.seed = 7;
  StartCollector(options);
  int failed = 0;
  for (int i = 0; i < 60; ++i) {
    auto result = Post(R"({"events":[]})");
    ASSERT_TRUE(result);
    failed += result->status == 500 ? 1 : 0;
  }
  // Of 60 requests about 30 should fail, with a standard deviation near 4. The bounds of 10 and 50
  // lie about five deviations away, so they do not depend on the exact random sequence.
  EXPECT_GT(failed, 10);
  EXPECT_LT(failed, 50);
}

TEST_F(CollectorTest, ResetsTheConnectionWithoutAnswerOrStorage) {
  CollectorOptions options;
  options.failShare = 1.0;
  options.failMode = FailMode::Reset;
  StartCollector(options);
  auto result = Post(kBatch);
  // No answer at all arrives, not even an error status, yet the request below is counted.
  EXPECT_FALSE(result);
  EXPECT_EQ(collector_->requestCount(), 1);
  EXPECT_TRUE(ReadRows(db_).empty());
}

TEST_F(CollectorTest, AnswersLateInSlowModeAndStillStores) {
  CollectorOptions options;
  options.failShare = 1.0;
  options.failMode = FailMode::Slow;
  options.slowMs = 600;
  StartCollector(options);

  // The second argument is in microseconds, so the client waits 150 ms, well short of the 600 ms
  // delay.
  client_->set_read_timeout(0, 150 * 1000);
  EXPECT_FALSE(Post(kBatch)); // gave up before the answer

  client_->set_read_timeout(10, 0);
  const auto before = std::chrono::steady_clock::now();
  auto patient = Post(kBatch);
  ASSERT_TRUE(patient);
  EXPECT_EQ(patient->status, 200);
  // The bound sits 50 ms under the configured delay to leave room for timing differences.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(550));
  // Two events come from the patient request and two from the one the client gave up on. The
  // collector stores a slowed batch even if nobody waits for the answer. That first delay began
  // about 150 ms earlier, so it is over by now.
  EXPECT_EQ(collector_->storedEventCount(), 4);
}

TEST_F(CollectorTest, MixedModeFailsInEachOfTheThreeWays) {
  CollectorOptions options;
  options.failShare = 1.0;
  options.failMode = FailMode::Mixed;
  options.slowMs = 300;
  options.seed = 3;
  StartCollector(options);
  // At 100 ms the client gives up before a 300 ms slow answer, so a slow request counts as
  // unanswered, just like a reset.
  client_->set_read_timeout(0, 100 * 1000);
  int answered500 = 0;
  int noAnswer = 0;
  for (int i = 0; i < 24; ++i) {
    auto result = Post(kBatch);
    if (result) {
      // The share is 1, so any answer that arrives in time must be the failure status. A 200 would
      // mean that a request was let through.
      EXPECT_EQ(result->status, 500);
      ++answered500;
    } else {
      ++noAnswer; // a reset, or a slow answer given up on
    }
  }
  collector_->Stop(); // lets no slow answer store after the count below
  int resets = 0;
  int slow = 0;
  for (const auto& line : Lines()) {
    resets += line.find("failed on purpose: connection reset") != std::string::npos;
    slow += line.find("slowed on purpose by 300 ms") != std::string::npos;
  }
  EXPECT_GT(answered500, 0);
  EXPECT_GT(resets, 0);
  EXPECT_GT(slow, 0);
  // Each unanswered request must be explained by one report line, either a reset or a slow answer.
  EXPECT_EQ(resets + slow, noAnswer);
}

TEST_F(CollectorTest, StopCutsASlowAnswerShort) {
  CollectorOptions options;
  options.failShare = 1.0;
  options.failMode = FailMode::Slow;
  options.slowMs = 60000;
  StartCollector(options);
  // Post blocks until the answer or the end of the connection, so it runs on its own thread while
  // this one calls Stop.
  std::thread request([this] { Post(kBatch); });
  // Waits up to 5 seconds, 500 times 10 ms, until the collector has counted the request. Stopping
  // sooner could end the server before the request arrived.
  for (int i = 0; i < 500 && collector_->requestCount() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(collector_->requestCount(), 1);
  const auto before = std::chrono::steady_clock::now();
  collector_->Stop();
  // The full delay would be 60 seconds, so finishing within 10 shows that Stop interrupted the
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  request.join();
  // A batch whose delay was cut short is not stored, unlike one that waited its full time.
  EXPECT_TRUE(ReadRows(db_).empty());
}

TEST_F(CollectorTest, KeepsTheRowsOfEarlierRuns) {
  StartCollector();
  ASSERT_TRUE(Post(kBatch));
  collector_->Stop();
  StartCollector();
  auto result = Post(kBatch);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // The counter covers the current collector only, hence 2, while the file holds the rows of both
  // runs, hence 4.
  EXPECT_EQ(collector_->storedEventCount(), 2);
  EXPECT_EQ(ReadRows(db_).size(), 4u);
}

TEST(EventCollectorStartTest, FailsOnAPortInUseAndOnAnUnopenableStore) {
  TempFolder folder;
  CollectorOptions options;
  options.dbPath = folder.File("events.db");
  EventCollector first(options);
  first.Start();

  // The first collector is still running and holds this port, so the second cannot bind it.
  options.port = first.port();
  EventCollector second(options);
  EXPECT_THROW(second.Start(), std::runtime_error);

  options.port = 0;
  // SQLite creates a missing file but not a missing folder. With the port back at 0, a taken port
  // cannot be the cause of this failure.
  options.dbPath = folder.File("missing-folder/events.db");
  EventCollector third(options);
  EXPECT_THROW(third.Start(), std::runtime_error);
}

} // namespace
} // namespace collector

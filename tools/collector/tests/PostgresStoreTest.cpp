// The collector on a real PostgreSQL server made for the test in a temporary folder.
#include "tools/collector/EventCollector.h"
#include "tools/collector/EventStore.h"

#include "CollectorTestSupport.h"
#include "PostgresServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace collector {
namespace {

using Json = nlohmann::json;
using testing::KitHeaders;
using testing::PostgresServer;
using testing::TempFolder;

// The payload goes in as a string, so a JSON payload is escaped text inside the event and not a
// nested object. That is what lets a payload such as "not json at all" travel in a well-formed
// event.
std::string Event(const std::string& type, const std::string& installation,
                  const std::string& value) {
  return Json{{"event_type", type},      {"value", value}, {"installation_id", installation},
              {"vendor_id", "vendor-1"}, {"online", true}, {"local_ts_millis", 1700000000000}}
      .dump();
}

// Takes events already serialised by Event and joins them by hand, with a comma before each one
// but the first. An empty list gives {"events":[]}.
std::string Batch(const std::vector<std::string>& events) {
  std::string body = R"({"events":[)";
  for (std::size_t i = 0; i < events.size(); ++i) {
    body += (i == 0 ? "" : ",") + events[i];
  }
  return body + "]}";
}

// Two players' sessions: rounds with scores, frame-rate drops, an app key, a value not JSON.
std::vector<std::vector<std::string>> Playtest() {
  // Gives six batches of 16 events: three for iid-a, then three for iid-b. Each holds an app_ids,
  // an application_start, four rounds of three events, a critical_framerate and a menu event. The
  // expected counts in the tests below rest on these numbers.
  std::vector<std::vector<std::string>> batches;
  for (const std::string installation : {"iid-a", "iid-b"}) {
    // The scale keeps the two installations' scores and times apart, so a query that mixed them up
    // would show different figures. The last round of session 2 scores 37 * 4 * 1 + 2 = 150 for
    // iid-a and 37 * 4 * 3 + 2 = 446 for iid-b.
    const int scale = installation == "iid-a" ? 1 : 3;
    for (int session = 0; session < 3; ++session) {
      std::vector<std::string> batch;
      batch.push_back(Event("app_ids", installation,
                            R"({"app_key":"proto-secret-WXYZ","bundle":"com.example"})"));
      batch.push_back(Event("application_start", installation,
                            Json{{"total_app_time", 100.5 * session * scale},
                                 {"total_played_time", 40 * session * scale}}
                                .dump()));
      for (int round = 0; round < 4; ++round) {
        batch.push_back(Event("start_level", installation, R"({"levelId":1})"));
        batch.push_back(Event("level_score_change", installation, R"({"level_score":12})"));
        batch.push_back(Event("end_level", installation,
                              Json{{"level_score", 37 * (round + 1) * scale + session},
                                   {"total_app_time", 100.5 * session * scale + 20 * round}}
                                  .dump()));
      }
      batch.push_back(
          Event("critical_framerate", installation,
                Json{{"fps", 21.5 + session}, {"level_time", 3}, {"levelId", 1}}.dump()));
      batch.push_back(Event("menu", installation, "not json at all"));
      batches.push_back(std::move(batch));
    }
  }
  return batches;
}

// The figures less what depends on when each collector received the batches.
Json Figures(Json json) {
  if (json.is_object()) {
    for (const char* key : {"received_at", "started_at"}) {
      json.erase(key);
    }
    // Which minute a count falls in depends on when the batch arrived, so each series is reduced
    // to its sum: counts of 3 and 1 under start_level become "start_level": 4. This has to come
    // before the loop below, which then finds plain numbers and leaves them as they are.
    if (json.contains("per_minute")) {
      Json totals = Json::object();
      for (const auto& series : json["per_minute"]["series"]) {
        std::int64_t sum = 0;
        for (const auto& count : series["counts"]) {
          sum += count.get<std::int64_t>();
        }
        totals[series["type"].get<std::string>()] = sum;
      }
      json["per_minute"] = totals;
    }
    for (auto& [key, value] : json.items()) {
      value = Figures(value);
    }
  } else if (json.is_array()) {
    for (auto& item : json) {
      item = Figures(item);
    }
  }
  return json;
}

// clients: connections one address may hold; all the test's senders share 127.0.0.1.
std::unique_ptr<EventCollector> StartCollector(const std::string& db, int clients = 8) {
  CollectorOptions options;
  options.dbPath = db;
  options.clientConnections = clients;
  auto collector = std::make_unique<EventCollector>(options);
  collector->Start();
  return collector;
}

// Makes a client for each call, so the sender threads share no connection. An empty key sends no
// Idempotency-Key header at all. The result is false when no HTTP answer came, so callers check it
// before they read the status.
httplib::Result Post(int port, const std::string& body, const std::string& key = "") {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  httplib::Headers headers = KitHeaders();
  if (!key.empty()) {
    headers.emplace("Idempotency-Key", key);
  }
  return client.Post("/ev", headers, body, "application/json");
}

Json Get(int port, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  auto result = client.Get(path);
  if (!result || result->status != 200) {
    // A fatal assertion cannot be used in a function that returns a value, so this records the
    // failure and hands back an empty object for the caller to go on with.
    ADD_FAILURE() << path << ": " << (result ? result->body : "no answer");
    return Json::object();
  }
  return Json::parse(result->body);
}

// One server for the suite, a database of its own for each test.
class PostgresStoreTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Without PostgreSQL the pointer stays null. SetUp then skips each test before anything uses
    // it, and deleting null at the end does nothing.
    if (!PostgresServer::Missing()) {
      server_ = new PostgresServer();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (const auto missing = PostgresServer::Missing()) {
      GTEST_SKIP() << *missing;
    }
    // The counter outlives the fixture object, which is made anew for each test, so the databases
    // are named t1, t2 and so on and no test sees another's rows.
    static int next = 0;
    database_ = "t" + std::to_string(++next);
    url_ = server_->CreateDatabase(database_);
  }

  std::string Scalar(const std::string& sql) const { return server_->Scalar(sql, database_); }

  static PostgresServer* server_;
  std::string url_;
  std::string database_;
};

PostgresServer* PostgresStoreTest::server_ = nullptr;

TEST_F(PostgresStoreTest, DashboardShowsTheSameFiguresFromEitherStore) {
  TempFolder folder;
  auto sqlite = StartCollector(folder.File("events.db"));
  auto postgres = StartCollector(url_);
  // Batches go one at a time and in the same order to both collectors, so that queries with a
  // limit or a before bound cut the same slice from either store.
  for (const auto& batch : Playtest()) {
    for (EventCollector* collector : {sqlite.get(), postgres.get()}) {
      auto result = Post(collector->port(), Batch(batch));
      ASSERT_TRUE(result);
      ASSERT_EQ(result->status, 200) << result->body;
    }
  }
  for (const std::string query :
       {"/api/summary", "/api/summary?installation=iid-b", "/api/summary?type=end_level",
        "/api/events?limit=200", "/api/events?installation=iid-a&limit=7",
        "/api/events?type=menu&before=40", "/api/head"}) {
    const Json fromSqlite = Figures(Get(sqlite->port(), query));
    const Json fromPostgres = Figures(Get(postgres->port(), query));
    EXPECT_EQ(fromSqlite, fromPostgres) << query << "\nSQLite:     " << fromSqlite.dump()
                                        << "\nPostgreSQL: " << fromPostgres.dump();
  }
  const Json summary = Get(postgres->port(), "/api/summary?installation=iid-a");
  // The total still counts both installations under the filter: 96 events in all, 48 of them from
  // iid-a. The 12 rounds are 3 sessions of 4.
  EXPECT_EQ(summary["installation_events"], summary["total_events"].get<int>() / 2);
  EXPECT_EQ(summary["scores"]["rounds"], 12);
  EXPECT_EQ(summary["sessions"]["count"], 3);
  EXPECT_EQ(summary["batches"]["latest"].size(), 3u);
  // Of the app key sent as "proto-secret-WXYZ" only the last four characters may come back.
  EXPECT_EQ(
      Get(postgres->port(), "/api/events?type=app_ids&limit=1")["events"][0]["value"]["app_key"],
      "****WXYZ");
}

TEST_F(PostgresStoreTest, ABatchRetriedToAnyCollectorIsStoredOnce) {
  // As behind a load balancer: every sender comes from one address.
  auto first = StartCollector(url_, 100);
  // The 72 senders may all be connected at once from one address, 36 to each collector, which is
  // more than the default of 8 would hold.
  auto second = StartCollector(url_, 100);
  const auto batches = Playtest();
  constexpr int kKeys = 24;
  std::atomic<int> stored{0};
  std::atomic<int> repeated{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> senders;
  // Each batch goes to both collectors at once and to one of them once more, as from a kit that
  // heard no answer and whose load balancer picked another collector.
  for (int key = 0; key < kKeys; ++key) {
    for (int copy = 0; copy < 3; ++copy) {
      senders.emplace_back([&, key, copy] {
        // For key 4, copies 0 and 2 go to the first collector and copy 1 to the second; for key 5
        // it is the other way round.
        const EventCollector& to = (key + copy) % 2 == 0 ? *first : *second;
        // The 24 keys share six bodies, so keys 0 and 6 send the same events. Both must be stored,
        // since it is the key and not the content that marks a repeat.
        auto result =
            Post(to.port(), Batch(batches[key % batches.size()]), "batch-" + std::to_string(key));
        if (!result || result->status != 200) {
          ++failed;
        } else if (Json::parse(result->body)["stored"] == 0) {
          ++repeated;
        } else {
          ++stored;
        }
      });
    }
  }
  // The counters and the tables are final only once every sender has finished.
  for (auto& sender : senders) {
    sender.join();
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(stored, kKeys);
  EXPECT_EQ(repeated, 2 * kKeys);
  // Each key's batch counts once, however many copies were sent: 24 batches of 16 events make 384
  // rows.
  std::size_t events = 0;
  for (int key = 0; key < kKeys; ++key) {
    events += batches[key % batches.size()].size();
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM events"), std::to_string(events));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM batches"), std::to_string(kKeys));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM batch_headers"), std::to_string(kKeys));
  // The constraint, not the process, decides: a second row under a key cannot be written.
  EXPECT_THROW(server_->Execute("INSERT INTO batches VALUES ('batch-0', 'now', 1)", database_),
               std::runtime_error);
}

TEST_F(PostgresStoreTest, CreatesItsSchemaOnceAndRefusesANewerOne) {
  auto first = StartCollector(url_);
  auto second = StartCollector(url_); // finds the tables made and the version set
  // Joining all rows shows a second version row too: it would read as the version twice with a
  // comma between.
  EXPECT_EQ(Scalar("SELECT string_agg(version::text, ',') FROM schema_version"),
            std::to_string(EventStore::kSchemaVersion));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM information_schema.columns WHERE table_name = 'events' "
                   "AND column_name IN ('batch_id', 'value_json')"),
            "2");
  // Both collectors are gone before the version is changed under them.
  first.reset();
  second.reset();
  server_->Execute("UPDATE schema_version SET version = 99", database_);
  try {
    StartCollector(url_);
    ADD_FAILURE() << "a database of a newer collector was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("schema version 99"), std::string::npos) << e.what();
  }
}

TEST(PostgresAwayTest, AnswersUnavailableWhileTheDatabaseIsAwayAndLosesNothing) {
  if (const auto missing = PostgresServer::Missing()) {
    GTEST_SKIP() << *missing;
  }
  // This test stops its server, so it has one of its own and not the suite's. It is declared
  // before the collector and so outlives it.
  PostgresServer server;
  auto collector = StartCollector(server.Url());
  const int port = collector->port();
  const std::string batch = Batch({Event("start_level", "iid-a", R"({"levelId":1})"),
                                   Event("end_level", "iid-a", R"({"level_score":5})")});
  // Sent without a key, so the same events sent later under a key count as a new batch.
  auto before = Post(port, batch);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 200);

  server.Stop();
  auto away = Post(port, batch, "kept-by-the-kit");
  ASSERT_TRUE(away);
  EXPECT_EQ(away->status, 503) << away->body;
  EXPECT_EQ(away->get_header_value("Retry-After"), "5");
  httplib::Client dashboard("127.0.0.1", port);
  auto summary = dashboard.Get("/api/summary");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->status, 503);

  // The data folder and socket path are unchanged, so the running collector's URL still holds and
  // it has to reconnect without a restart.
  server.Start();
  // The kit sends the kept batch again under its key, and once more when it heard no answer.
  auto back = Post(port, batch, "kept-by-the-kit");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, 200) << back->body;
  auto again = Post(port, batch, "kept-by-the-kit");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, R"({"stored":0})");
  // Two events from the first post and two from the one after the restart; the refused post and
  // the repeat add none.
  EXPECT_EQ(server.Scalar("SELECT COUNT(*) FROM events"), "4");
  EXPECT_EQ(dashboard.Get("/api/summary")->status, 200);
}

} // namespace
} // namespace collector

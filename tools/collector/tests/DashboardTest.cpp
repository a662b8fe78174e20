/*
 * Runs the collector's dashboard end to end: tests post batches to /ev as the kit would, then read
 * them back through the JSON routes and compare lists, totals and sessions worked out by hand. The
 * fixture keeps one database path for the whole test, so a test can fill the file, stop the
 * collector and start it again with ingest off to look at what was stored. Other tests write the
 * database directly before the first start, or check key masking without a server.
 */
#include "tools/collector/Dashboard.h"
#include "tools/collector/AppKeyMask.h"
#include "tools/collector/EventCollector.h"

#include "CollectorTestSupport.h"
#include "SeedEvents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace collector {
namespace {

using Json = nlohmann::json;
using testing::KitHeaders;
using testing::TempFolder;

// One event as the kit writes it, with the value object's quotes escaped.
std::string Event(const std::string& type, const std::string& installation,
                  const std::string& value) {
  // The value travels as a JSON string inside the event, so {"fps":60} must become {\"fps\":60}.
  // Only quotes and backslashes are escaped, and type and installation go in untouched, so callers
  // must pass text that needs no other escaping.
  std::string escaped;
  for (const char c : value) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"event_type":")" + type + R"(","value":")" + escaped + R"(","installation_id":")" +
         installation +
         R"(","vendor_id":"vendor-1","online":true,"local_ts_millis":1700000000000})";
}

std::string Batch(const std::vector<std::string>& events) {
  // An empty list gives {"events":[]}, since the comma is put before each event but the first.
  std::string body = R"({"events":[)";
  for (std::size_t i = 0; i < events.size(); ++i) {
    body += (i == 0 ? "" : ",") + events[i];
  }
  return body + "]}";
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as empty text rather than failing, which lets a caller ask
  // for a -wal file that may not exist.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class DashboardTest : public ::testing::Test {
protected:
  // May be called again after Stop: db_ stays the same, so the second collector opens what the
  // first one stored. The client is rebuilt each time because the port can differ.
  void Start(bool ingest = true) {
    CollectorOptions options;
    options.dbPath = db_;
    options.ingest = ingest;
    collector_ = std::make_unique<EventCollector>(options);
    collector_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", collector_->port());
    client_->set_read_timeout(20, 0);
  }

  // Each call sends one batch, which the batch counts in the summary rely on. A failed ASSERT
  // leaves only this helper, and the test itself runs on.
  void Post(const std::vector<std::string>& events, httplib::Headers headers = KitHeaders()) {
    auto result = client_->Post("/ev", headers, Batch(events), "application/json");
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
  }

  Json Get(const std::string& path) {
    auto result = client_->Get(path);
    if (!result || result->status != 200) {
      // ASSERT macros need a function that returns void, so the failure is recorded here and an
      // empty object is returned in place of the answer.
      ADD_FAILURE() << path << ": " << (result ? result->body : "no answer");
      return Json::object();
    }
    return Json::parse(result->body);
  }

  static std::vector<std::string> Types(const Json& page) {
    std::vector<std::string> types;
    for (const auto& event : page["events"]) types.push_back(event["event_type"]);
    return types;
  }

  TempFolder folder_;
  // Built from folder_, so it must stay declared after it. The collector and client below are
  // destroyed before the folder is deleted.
  std::string db_ = folder_.File("events.db");
  std::unique_ptr<EventCollector> collector_;
  std::unique_ptr<httplib::Client> client_;
};

TEST(AppKeyMaskTest, KeepsAtMostTheLastFourCharacters) {
  struct Case {
    std::string key, tail;
  };
  // The tail shows from 12 characters on: "eleven-char" has 11 and is hidden whole, "twelve-chars"
  // has 12 and keeps "hars". An empty key stays empty. "****ABCD" has only 8 characters yet comes
  // back unchanged, so masking a key twice does no harm.
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"k", "****"},
                                         {"eleven-char", "****"},
                                         {"twelve-chars", "****hars"},
                                         {"android-secret-key-ABCD", "****ABCD"},
                                         {"****ABCD", "****ABCD"}}) {
    EXPECT_EQ(AppKeyMask::Tail(c.key), c.tail) << c.key;
  }
  struct Value {
    std::string in, out;
  };
  // The key is masked at any depth shown here, and the rest of the text keeps its form, so 1.0
  // does not turn into 1. Text that only mentions app_key as a value, is not JSON, or holds a
  // number under that name is returned as it came.
  for (const Value& v :
       std::vector<Value>{{R"({"app_key":"proto-secret-WXYZ","bundle":"b"})",
                           R"({"app_key":"****WXYZ","bundle":"b"})"},
                          {R"({"outer":{"app_key":"proto-secret-WXYZ"},"n":1.0})",
                           R"({"outer":{"app_key":"****WXYZ"},"n":1.0})"},
                          {R"({"menu_name":"app_key"})", R"({"menu_name":"app_key"})"},
                          {"app_key is not JSON", "app_key is not JSON"},
                          {R"({"app_key":7})", R"({"app_key":7})"}}) {
    EXPECT_EQ(AppKeyMask::MaskValue(v.in), v.out) << v.in;
  }
}

TEST_F(DashboardTest, StoresNoAppKeyInFull) {
  Start();
  auto headers = KitHeaders();
  // Headers is a multimap, so emplace alone would send a second X-App-Key beside the first.
  headers.erase("X-App-Key");
  headers.emplace("X-App-Key", "android-secret-key-ABCD");
  Post({Event("app_ids", "iid-1", R"({"app_key":"proto-secret-key-WXYZ","bundle":"b"})")}, headers);
  // Both answers are fetched while the server still runs; the files are read after Stop.
  const Json summary = Get("/api/summary");
  const Json page = Get("/api/events");
  collector_->Stop();

  // SQLite's write-ahead log can hold rows that are not yet in the main file, so both are
  // searched. The searched text leaves out the last four characters, which may be stored.
  for (const char* suffix : {"", "-wal"}) {
    const std::string bytes = ReadFile(db_ + suffix);
    EXPECT_EQ(bytes.find("android-secret-key"), std::string::npos) << suffix;
    EXPECT_EQ(bytes.find("proto-secret-key"), std::string::npos) << suffix;
  }
  // The first key came in a request header, the second inside an event's value, so the two checks
  // cover both ways in.
  EXPECT_EQ(summary["batches"]["latest"][0]["app_key"], "****ABCD");
  EXPECT_EQ(page["events"][0]["value"]["app_key"], "****WXYZ");
}

TEST_F(DashboardTest, ServesThePageWithAStrictPolicyToLoopbackHostsOnly) {
  Start();
  for (const std::string path : {"/", "/dashboard.js", "/dashboard.css", "/api/head"}) {
    auto result = client_->Get(path);
    ASSERT_TRUE(result) << path;
    EXPECT_EQ(result->status, 200) << path;
    EXPECT_NE(result->get_header_value("Content-Security-Policy").find("script-src 'self'"),
              std::string::npos)
        << path;
    EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff") << path;
  }
  EXPECT_NE(client_->Get("/")->body.find("<title>Collector dashboard</title>"), std::string::npos);
  // A page elsewhere that rebinds its own host name to 127.0.0.1 sends its name.
  auto rebound = client_->Get("/api/events", {{"Host", "attacker.example:8765"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  EXPECT_EQ(client_->Get("/api/events?limit=ten")->status, 400);
  // The port is not compared with the collector's own, so ":1" passes. Below, a colon with no port
  // after it is refused, and so is 0.0.0.0.
  for (const std::string host : {"127.0.0.1", "localhost:8765", "127.0.0.1:1"}) {
    EXPECT_TRUE(Dashboard::IsLoopbackHost(host)) << host;
  }
  for (const std::string host : {"", "127.0.0.1.example", "localhost:", "evil:80", "0.0.0.0"}) {
    EXPECT_FALSE(Dashboard::IsLoopbackHost(host)) << host;
  }
}

TEST_F(DashboardTest, ListsEventsNewestFirstByFilterAndPage) {
  Start();
  Post({Event("start_level", "iid-a", R"({"levelId":1,"fps":60})"),
        Event("level_score_change", "iid-a", R"({"levelId":1,"level_score":120})"),
        Event("end_level", "iid-a", R"({"levelId":1,"win":false,"level_score":120})")});
  Post({Event("enter_menu", "iid-b", R"({"menu_name":"<script>alert(1)</script>"})"),
        Event("advertising_id", "iid-b", "not json")});

  const Json all = Get("/api/events");
  // The order is reversed inside a batch as well as between batches: the last event of the second
  // post comes first.
  EXPECT_EQ(Types(all), (std::vector<std::string>{"advertising_id", "enter_menu", "end_level",
                                                  "level_score_change", "start_level"}));
  // A null next_before means that no older events are left to fetch.
  EXPECT_TRUE(all["next_before"].is_null());
  const Json& end = all["events"][2];
  EXPECT_EQ(end["value"]["level_score"], 120);
  EXPECT_EQ(end["value_is_json"], true);
  // These are the event's remaining members; event_type and value are given beside them and not
  // repeated here.
  EXPECT_EQ(end["fields"], Json::parse(R"({"installation_id":"iid-a","vendor_id":"vendor-1",)"
                                       R"("online":true,"local_ts_millis":1700000000000})"));
  // Markup is data to the API; the page shows it as text.
  EXPECT_EQ(all["events"][1]["value"]["menu_name"], "<script>alert(1)</script>");
  EXPECT_EQ(all["events"][0]["value"], "not json");
  EXPECT_EQ(all["events"][0]["value_is_json"], false);

  EXPECT_EQ(Types(Get("/api/events?type=end_level")), std::vector<std::string>{"end_level"});
  EXPECT_EQ(Types(Get("/api/events?installation=iid-b")),
            (std::vector<std::string>{"advertising_id", "enter_menu"}));
  // The filters are combined, and iid-b sent no end_level, so nothing matches.
  EXPECT_EQ(Types(Get("/api/events?installation=iid-b&type=end_level")),
            std::vector<std::string>{});

  // Five events at two a page make pages of 2, 2 and 1. Each next_before goes into the next
  // request unchanged, and no event is repeated or skipped between pages.
  const Json first = Get("/api/events?limit=2");
  ASSERT_FALSE(first["next_before"].is_null());
  const Json second = Get("/api/events?limit=2&before=" + first["next_before"].dump());
  const Json third = Get("/api/events?limit=2&before=" + second["next_before"].dump());
  EXPECT_EQ(Types(first), (std::vector<std::string>{"advertising_id", "enter_menu"}));
  EXPECT_EQ(Types(second), (std::vector<std::string>{"end_level", "level_score_change"}));
  EXPECT_EQ(Types(third), std::vector<std::string>{"start_level"});
  EXPECT_TRUE(third["next_before"].is_null());
}

TEST_F(DashboardTest, SummarisesRoundsScoresSessionsFrameratesAndBatches) {
  Start();
  // The two posts hold 6 and 3 events. Together they contain three start_level and two end_level
  // events, one of which has a value that cannot be parsed and so counts as an ended round but not
  // as a score.
  Post({Event("application_start", "iid-a", R"({"total_app_time":10.0,"total_played_time":0.0})"),
        Event("start_level", "iid-a", R"({"levelId":1,"total_app_time":12.0})"),
        Event("critical_framerate", "iid-a", R"({"levelId":1,"level_time":3.5,"fps":12})"),
        Event("level_score_change", "iid-a", R"({"levelId":1,"level_score":300})"),
        Event("end_level", "iid-a",
              R"({"levelId":1,"level_score":300,"total_app_time":40.0,"total_played_time":28.0})"),
        Event("start_level", "iid-a", R"({"levelId":1,"total_app_time":41.0})")});
  Post({Event("application_start", "iid-a", R"({"total_app_time":55.0,"total_played_time":30.0})"),
        Event("start_level", "iid-a", R"({"levelId":1,"total_app_time":57.5})"),
        Event("end_level", "iid-b", "this value is not JSON")});
  const Json s = Get("/api/summary");

  EXPECT_EQ(s["total_events"], 9);
  EXPECT_EQ(s["rounds"], Json::parse(R"({"started":3,"ended":2})"));
  EXPECT_EQ(s["scores"]["rounds"], 1); // the end_level without a JSON value has no score
  EXPECT_EQ(s["scores"]["best"], 300);
  EXPECT_EQ(s["scores"]["score_reports"], 1);
  // Only the sum over the bins is checked, which leaves their number and edges free to change.
  std::int64_t binned = 0;
  for (const auto& bin : s["scores"]["bins"]) binned += bin["count"].get<std::int64_t>();
  EXPECT_EQ(binned, 1);

  // The first run grew the app time from 10 to 55; the second is open, at 57.5 so far.
  const Json& sessions = s["sessions"];
  EXPECT_EQ(sessions["count"], 2);
  ASSERT_EQ(sessions["latest"].size(), 2u);
  // Sessions come newest first, so index 0 is the run still open: 57.5 - 55.0 = 2.5 seconds.
  EXPECT_EQ(sessions["latest"][0]["open"], true);
  EXPECT_DOUBLE_EQ(sessions["latest"][0]["app_seconds"].get<double>(), 2.5);
  EXPECT_EQ(sessions["latest"][1]["open"], false);
  EXPECT_DOUBLE_EQ(sessions["latest"][1]["app_seconds"].get<double>(), 45.0);
  // The closed run is measured up to the next application_start: 30.0 - 0.0 played, not the 28.0
  // of its last end_level. The app time likewise ends at 55.0, not at 41.0.
  EXPECT_DOUBLE_EQ(sessions["latest"][1]["played_seconds"].get<double>(), 30.0);

  EXPECT_EQ(s["critical_framerate"]["count"], 1);
  EXPECT_EQ(s["critical_framerate"]["latest"][0]["fps"], 12);
  EXPECT_EQ(s["critical_framerate"]["latest"][0]["level_time"], 3.5);

  const Json& batches = s["batches"]["latest"];
  // Batches also come newest first, so index 0 is the second post, with 3 events.
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0]["events"], 3);
  EXPECT_EQ(batches[0]["app_version"], "1.0.0");
  EXPECT_EQ(batches[0]["device_type"], "android");
  EXPECT_EQ(batches[0]["app_key"], "****"); // "test-key" is too short to show any of it
  // start_level occurs twice in this batch and still does not come first, so the types are not
  // ordered by falling count.
  EXPECT_EQ(batches[1]["types"][0], Json::parse(R"({"type":"application_start","count":1})"));

  // Adding up every series makes the check independent of the minute in which the posts arrived.
  std::int64_t perMinute = 0;
  for (const auto& series : s["per_minute"]["series"]) {
    for (const auto& count : series["counts"]) perMinute += count.get<std::int64_t>();
  }
  EXPECT_EQ(perMinute, 9);
  EXPECT_EQ(s["per_minute"]["minutes"].size(), 60u);

  // The installation filter narrows the views; the type list ignores the type filter.
  const Json b = Get("/api/summary?installation=iid-b&type=end_level");
  EXPECT_EQ(b["matching_events"], 1);
  EXPECT_EQ(b["rounds"], Json::parse(R"({"started":0,"ended":1})"));
  EXPECT_EQ(b["sessions"]["count"], 0);
  EXPECT_EQ(b["types"].size(), 1u);
}

TEST_F(DashboardTest, NoIngestShowsAStoredFileAndLeavesItAsItWas) {
  Start();
  Post({Event("start_level", "iid-a", R"({"levelId":1})")});
  collector_->Stop();
  // Taken after Stop, so that the copy is of a file no collector is using. The comparison at the
  // end is byte for byte, and even a rewritten file header would fail it.
  const std::string before = ReadFile(db_);

  Start(false);
  auto refused = client_->Post("/ev", KitHeaders(), Batch({Event("end_level", "iid-a", "{}")}),
                               "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(Types(Get("/api/events")), std::vector<std::string>{"start_level"});
  EXPECT_EQ(Get("/api/head")["ingest"], false);
  collector_->Stop();
  EXPECT_EQ(ReadFile(db_), before);

  // SQLite creates a missing file by default when it opens a database for writing. With ingest
  // off, Start must throw instead and leave nothing on disk. The constructor stands outside the
  // check, so it must not throw itself.
  CollectorOptions missing;
  missing.dbPath = folder_.File("missing.db");
  missing.ingest = false;
  EventCollector none(missing);
  EXPECT_THROW(none.Start(), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(missing.dbPath));
}

TEST_F(DashboardTest, ServesTheChartJsItIsGivenAndRefusesAMissingOne) {
  const std::string chart = folder_.File("chart.js");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // collector starts.
  std::ofstream(chart) << "window.Chart = function () {};\n";
  CollectorOptions options;
  options.dbPath = db_;
  options.chartJsPath = chart;
  // Start of the fixture has no way to set chartJsPath, so this test runs collectors of its own.
  EventCollector collector(options);
  collector.Start();
  httplib::Client client("127.0.0.1", collector.port());
  auto served = client.Get("/vendor/chart.js");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, "window.Chart = function () {};\n");
  collector.Stop();

  options.chartJsPath = folder_.File("no-such-chart.js");
  EventCollector missing(options);
  // A wrong path fails at startup, not on the first request for the script.
  EXPECT_THROW(missing.Start(), std::runtime_error);
}

TEST_F(DashboardTest, ReadsAFileFromBeforeBatchHeadersWereKept) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    // The table is written by hand in the older layout, with events only and nothing about
    // batches. The columns left out of the INSERT are NULL, so reading must cope with rows that
    // lack an installation and a device time.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at "
                           "TEXT NOT NULL, event_type TEXT NOT NULL, installation_id TEXT, "
                           "local_ts_millis INTEGER, online INTEGER, value TEXT NOT NULL, raw TEXT "
                           "NOT NULL);"
                           "INSERT INTO events (received_at, event_type, value, raw) VALUES "
                           "('2026-01-02T03:04:05.000Z', 'end_level', '{\"level_score\":9}', '{}'),"
                           "('2026-01-02T03:04:05.000Z', 'start_level', '{}', '{}');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  Start(false);
  const Json s = Get("/api/summary");
  EXPECT_EQ(s["batches"]["headers_known"], false);
  ASSERT_EQ(s["batches"]["latest"].size(), 1u);
  // With no stored batch to go by, the two rows with the same received_at come back as one batch
  // of 2.
  EXPECT_EQ(s["batches"]["latest"][0]["events"], 2);
  EXPECT_EQ(s["scores"]["best"], 9);
  // Looking back, the chart's hour ends at the last stored event.
  EXPECT_EQ(s["per_minute"]["minutes"].back(), "2026-01-02T03:04");
}

// The answers are summaries and pages: with 100 000 stored events they stay small and right.
// How fast they come is measured by bench/DashboardBench.
TEST_F(DashboardTest, AnswersStaySummarisedWithAHundredThousandEvents) {
  // The rows are written straight to the file before any collector opens it, so no posts are
  // needed and the collector can run with ingest off.
  testing::SeedEvents(db_, 100000);
  Start(false);
  const Json s = Get("/api/summary");
  EXPECT_EQ(s["total_events"], 100000);
  EXPECT_EQ(s["rounds"], Json::parse(R"({"started":24000,"ended":24000})"));
  EXPECT_EQ(s["scores"]["rounds"], 24000);
  // The lists are capped while the totals are not: 4000 sessions are counted, but at most 50 are
  // listed.
  EXPECT_LE(s["scores"]["bins"].size(), 12u);
  EXPECT_EQ(s["sessions"]["count"], 4000);
  EXPECT_LE(s["sessions"]["latest"].size(), 50u);
  EXPECT_EQ(s["critical_framerate"]["count"], 24000);
  EXPECT_EQ(s["critical_framerate"]["lowest_fps"], 20);
  EXPECT_EQ(s["installations"].size(), 10u);
  // 200 KiB is about two bytes for each stored event, so an answer that listed them all could not
  // fit.
  EXPECT_LT(s.dump().size(), 200u * 1024);

  const Json page = Get("/api/events?type=end_level&installation=install-3");
  // The request names no limit, so 50 is the page size used by default.
  EXPECT_EQ(page["events"].size(), 50u);
  for (const auto& event : page["events"]) {
    EXPECT_EQ(event["event_type"], "end_level");
    EXPECT_EQ(event["installation_id"], "install-3");
  }
}

} // namespace
} // namespace collector

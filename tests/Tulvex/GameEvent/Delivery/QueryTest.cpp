/*
 * Runs GET and POST queries as coroutines against an HTTP server inside the test process, and
 * checks both ends: the request as the server recorded it and the result handed to the callback. A
 * test starts a task on the host component and pumps engine frames until the task ends, so nothing
 * completes unless frames run. The server answers from its own handler, which some tests replace
 * to choose a status or to hold the reply back. Without the HTTP library one failing test stands
 * in for the whole suite.
 */
#include <gtest/gtest.h>

// The test server needs the cpp-httplib library and its build options (from pkg-config).
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

#include <optional>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Delivery/Query.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/net/NetModule.h"
#include "platform/net/WebRequest.h"
#include "support/LogCapture.h"

using namespace platform;
using testsupport::LocalHttpServer;
using testsupport::PumpUntil;
using tulvex::Query;

namespace {

struct Host : Component {};

class QueryTest : public ::testing::Test {
protected:
  QueryTest() {
    net = &engine.AddModule<NetModule>();
    host = &engine.CreateObject("host").AddComponent<Host>();
  }

  // Runs a task to its end.
  void Run(Task task) {
    // A task that does not end is a non-fatal failure here, so callers assert the number of
    // results before they index into them.
    TaskHandle h = host->StartCoroutine(std::move(task));
    EXPECT_TRUE(PumpUntil(engine, [&] { return !h.IsRunning(); }));
  }

  // Declared before the engine and so destroyed after it: lines logged during the engine's
  // teardown still find a live capture.
  testsupport::LogCapture log;
  Engine engine;
  NetModule* net = nullptr;
  Host* host = nullptr;
};

// The callback keeps a reference, so the vector must outlive the task. Each result is copied into
// it and can be read after the request is gone.
Query::ResultCallback Collect(std::vector<Query::Result>& into) {
  return [&into](const Query::Result& r) { into.push_back(r); };
}

TEST_F(QueryTest, PostSendsTheBodyBytesWithTheFiveHeadersInOrder) {
  LocalHttpServer server;
  // The second body has 31 characters but 34 bytes, as é takes two bytes and the check mark three.
  // A length counted in characters would fail the Content-Length check below.
  const std::string bodies[] = {"", "{\"events\":[{\"value\":\"caf\xC3\xA9 \xE2\x9C\x93\"}]}"};
  for (const std::string& body : bodies) {
    std::vector<Query::Result> results;
    Run(Query::POST(server.Url(), body, "k3y", Collect(results)));
    ASSERT_EQ(results.size(), 1u);
    // Both rounds share one server, so the newest entry belongs to this round.
    auto got = server.received().back();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.body,
              body); // exactly the UTF-8 bytes: no byte-order mark in front
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(body.size()));
    const std::string version = Application::version();
    const std::vector<std::pair<std::string, std::string>> kit = {
        {"Content-Type", "application/json"},
        {"X-Device-Type", "android"},
        {"X-App-Version", version},
        {"X-App-Key", "k3y"},
        {"User-Agent", Application::identifier() + "-android-" + version},
    };
    for (auto& [name, value] : kit) EXPECT_EQ(got.Header(name), value) << name;
  }
  // The expected agent above is built from the same call as the product's, so this pins the
  // identifier to a literal text.
  EXPECT_EQ(Application::identifier() + "-android-" + Application::version(),
            "com.tulvex.fruitmerge-android-" + Application::version());
}

TEST_F(QueryTest, TheKitsHeadersAreSetInOrderAndACustomCallbackWins) {
  LocalHttpServer server;
  std::vector<std::string> names;
  std::vector<Query::Result> results;
  // The names are copied before the callback sets anything, so they show what the query itself had
  // set by then. The three calls after that replace two of those headers and add one.
  auto custom = [&](WebRequest& request) {
    for (auto& h : request.requestHeaders()) names.push_back(h.first);
    request.SetRequestHeader("Content-Type", "text/plain");
    request.SetRequestHeader("User-Agent", "custom-agent");
    request.SetRequestHeader("X-Extra", "1");
  };
  Run(Query::POST(server.Url(), "{}", "key", Collect(results), custom));
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "X-Device-Type", "X-App-Version",
                                             "X-App-Key", "User-Agent"}));
  auto got = server.received().at(0);
  EXPECT_EQ(got.Header("Content-Type"), "text/plain");
  EXPECT_EQ(got.Header("User-Agent"), "custom-agent");
  EXPECT_EQ(got.Header("X-Extra"), "1");
  // Setting a header again must replace it; a second Content-Type line would make this count 2.
  EXPECT_EQ(got.headers.count("Content-Type"), 1u);

  // GET carries the same headers, the content type included, and no body.
  Run(Query::GET(server.Url("/q"), "key", Collect(results)));
  // No custom callback was passed this time, so the content type is back to the kit's own value.
  auto get = server.received().at(1);
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.body, "");
  EXPECT_EQ(get.Header("Content-Type"), "application/json");
  EXPECT_EQ(get.Header("X-App-Key"), "key");
}

TEST_F(QueryTest, ResultsByStatus) {
  LocalHttpServer server([](const httplib::Request& req, httplib::Response& res) {
    // The path names the status to answer with: "/404" gives 404. This lets one handler serve the
    // whole table.
    res.status = std::stoi(req.path.substr(1));
    if (res.status == 503) res.set_header("Retry-After", "12");
    if (res.status != 204 && req.path != "/200") res.set_content("server says no", "text/plain");
    if (req.path == "/200") res.set_content("", "text/plain");
  });
  struct Case {
    std::string path;
    bool success;
    // An absent text and an empty one are different results: a 200 with no body gives "", a
    // failure gives no value at all.
    std::optional<std::string> response;
    std::optional<std::string> error;
    std::string retryAfter;
  };
  const Case cases[] = {
      {"/200", true, "", std::nullopt, ""},
      {"/404", false, std::nullopt, "HTTP/1.1 404 Not Found", ""},
      {"/500", false, std::nullopt, "HTTP/1.1 500 Internal Server Error", ""},
      {"/503", false, std::nullopt, "HTTP/1.1 503 Service Unavailable", "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<Query::Result> results;
    Run(Query::POST(server.Url(c.path), "{}", "k", Collect(results)));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].IsSuccess, c.success);
    EXPECT_EQ(results[0].ResponseString,
              c.response); // an error body is not passed on
    EXPECT_EQ(results[0].ErrorString, c.error);
    EXPECT_EQ(results[0].ResponseCode, std::stol(c.path.substr(1)));
    EXPECT_EQ(results[0].RetryAfter, c.retryAfter);
  }
  std::vector<Query::Result> results;
  // Nothing is expected to listen on port 1, so the connection itself fails. With no HTTP answer
  // there is no status line to report: the code stays 0 and the error text comes from the
  // transport.
  Run(Query::GET("http://127.0.0.1:1/ev", "k", Collect(results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].IsSuccess);
  EXPECT_EQ(results[0].ResponseCode, 0);
  ASSERT_TRUE(results[0].ErrorString.has_value());
  EXPECT_NE(results[0].ErrorString->find("connect"), std::string::npos);
}

TEST_F(QueryTest, WithoutCallbacksAPostSendsAndEndsQuietly) {
  LocalHttpServer server;
  // Both callbacks are left out. The task must still send, log nothing and give its request back
  // to the net module.
  TaskHandle h = host->StartCoroutine(Query::POST(server.Url(), "{\"a\":1}", "k"));
  ASSERT_TRUE(PumpUntil(engine, [&] { return !h.IsRunning(); }));
  EXPECT_EQ(server.count(), 1u);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(net->activeCount(), 0u);
}

TEST_F(QueryTest, GetNeedsAResultCallback) {
  // The exception comes out of the call itself, with no StartCoroutine involved, so the caller
  // sees it where the mistake is made.
  EXPECT_THROW(Query::GET("http://127.0.0.1:1/", "k", {}), std::invalid_argument);
}

TEST_F(QueryTest, StoppingAWaitingTaskMakesNoCallbackAndReleasesTheRequest) {
  // The handler needs the server that is being constructed with it, so it goes through a pointer.
  // The pointer is set before the first request is sent.
  LocalHttpServer* self = nullptr;
  LocalHttpServer server(
      [&](const httplib::Request&, httplib::Response&) { self->HoldUntilReleased(); });
  self = &server;
  int calls = 0;
  TaskHandle h = host->StartCoroutine(
      Query::POST(server.Url(), "{}", "k", [&](const Query::Result&) { ++calls; }));
  // Once the server has counted the request, its handler holds the reply and the task is known to
  // be waiting.
  ASSERT_TRUE(PumpUntil(engine, [&] { return server.count() == 1; }));
  EXPECT_EQ(net->activeCount(), 1u);
  host->StopCoroutine(h);
  EXPECT_EQ(net->activeCount(), 0u);
  server.Release();
  // The reply is now free to arrive. Ten more frames give a late callback the chance to show up in
  // the count.
  for (int i = 0; i < 10; ++i) engine.Frame(1.0f / 60);
  EXPECT_EQ(calls, 0);
}

TEST_F(QueryTest, ACallbackThatThrowsEndsTheTaskWithTheRequestReleased) {
  LocalHttpServer server;
  TaskHandle h = host->StartCoroutine(Query::POST(
      server.Url(), "{}", "k", [](const Query::Result&) { throw std::runtime_error("boom"); }));
  // The exception does not escape from the engine's frames: it ends the task and its text goes to
  // the log.
  ASSERT_TRUE(PumpUntil(engine, [&] { return !h.IsRunning(); }));
  EXPECT_TRUE(log.Contains("boom"));
  EXPECT_EQ(net->activeCount(), 0u);
}

} // namespace

#else

// A build without the library fails here, where an empty suite would pass unnoticed.
TEST(QueryTest, NeedsTheLocalHttpServer) {
  FAIL() << "unit_tests is built without cpp-httplib, which these tests serve HTTP with: link it "
            "(pkg-config cpp-httplib, PkgConfig::HTTPLIB)";
}

#endif

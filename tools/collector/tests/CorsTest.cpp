/*
 * Checks which web pages may reach the collector from a browser. One plain test runs the origin
 * rule alone over a table of origins. The fixture tests start a real EventCollector on a temporary
 * database, send it preflights and posts over HTTP, and read the CORS headers of the answers.
 */
#include "tools/collector/Cors.h"
#include "tools/collector/EventCollector.h"

#include "CollectorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace collector {
namespace {

using testing::KitHeaders;
using testing::TempFolder;

TEST(Cors, LoopbackOriginsOnly) {
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://127.0.0.1", true},
      {"http://127.1.2.3:1", true},
      {"http://localhost:8000", true},
      {"https://localhost", true},
      {"http://[::1]:8080", true},
      {"http://128.0.0.1:8080", false},
      {"http://192.168.1.5:8080", false},
      {"http://localhost.example.com", false},
      {"http://127.0.0.1.example.com", false},
      {"http://example.com", false},
      {"null", false},
      {"", false},
      {"file://", false},
      {"http://127.0.0.1:80/path", false},
      {"http://127.0.0.1:abc", false},
      {"http://[::2]:8080", false},
      {"ftp://127.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackOrigin(c.origin), c.allowed) << c.origin;
}

class CorsCollectorTest : public ::testing::Test {
protected:
  void SetUp() override {
    CollectorOptions options;
    // Port 0 lets the system pick a free port, so the client can be built only after Start, when
    // port() gives the real one.
    options.port = 0;
    options.dbPath = folder_.File("events.db");
    collector_ = std::make_unique<EventCollector>(options, nullptr);
    collector_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", collector_->port());
    client_->set_read_timeout(10, 0);
  }

  // The browser's preflight before a post with the kit's headers.
  httplib::Result Preflight(const std::string& origin) {
    httplib::Headers headers = {
        {"Origin", origin},
        {"Access-Control-Request-Method", "POST"},
        {"Access-Control-Request-Headers",
         "content-type,idempotency-key,x-app-key,x-app-version,x-device-type"}};
    return client_->Options("/ev", headers);
  }

  // Members are destroyed in reverse order, so the client and the collector are gone before the
  // folder and its database are removed.
  TempFolder folder_;
  std::unique_ptr<EventCollector> collector_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(CorsCollectorTest, PreflightFromALoopbackPageAllowsThePostWithTheKitHeaders) {
  auto answer = Preflight("http://127.0.0.1:8080");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 204);
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "http://127.0.0.1:8080");
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Methods"), "POST");
  const std::string allowed = answer->get_header_value("Access-Control-Allow-Headers");
  // The search is case-sensitive but ignores order and separators, so the header may list the
  // names in any sequence, in this spelling.
  for (const char* name :
       {"Content-Type", "X-Device-Type", "X-App-Version", "X-App-Key", "Idempotency-Key"})
    EXPECT_NE(allowed.find(name), std::string::npos) << name;
}

TEST_F(CorsCollectorTest, OtherOriginsGetNoCorsAnswer) {
  auto answer = Preflight("http://example.com");
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(answer->has_header("Access-Control-Allow-Headers"));
}

TEST_F(CorsCollectorTest, BatchFromALoopbackPageIsStoredAndItsAnswerReadable) {
  auto headers = KitHeaders();
  headers.emplace("Origin", "http://localhost:9000");
  auto answer = client_->Post("/ev", headers, R"({"events":[]})", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "http://localhost:9000");
  // Browsers hide Retry-After from a cross-origin script unless the answer exposes it by name.
  EXPECT_EQ(answer->get_header_value("Access-Control-Expose-Headers"), "Retry-After");
  // A refusal is readable by the page too, so the kit sees the status rather than no answer.
  headers.erase("X-App-Version");
  auto refused = client_->Post("/ev", headers, R"({"events":[]})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "http://localhost:9000");
}

} // namespace
} // namespace collector

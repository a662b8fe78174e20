#include <gtest/gtest.h>

#include <filesystem>

// The test server needs the cpp-httplib library and its build options (from pkg-config).
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

#include <limits>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/net/NetModule.h"
#include "platform/net/WebRequest.h"
#include "support/TempDir.h"

using namespace platform;
using testsupport::LocalHttpServer;
using testsupport::PumpUntil;

namespace {

struct Host : Component {};

class WebRequestTest : public ::testing::Test {
protected:
  WebRequestTest() { net = &engine.AddModule<NetModule>(); }
  Host& host() {
    if (!host_) host_ = &engine.CreateObject("host").AddComponent<Host>();
    return *host_;
  }

  testsupport::TempDir dir;
  Engine engine;
  NetModule* net = nullptr;
  Host* host_ = nullptr;
};

// Sends the request from a task and notes the frame on which the task went on.
Task SendAndNote(WebRequest& request, long& resumedOnFrame) {
  co_await request.Send();
  resumedOnFrame = Time::frameCount();
}

TEST_F(WebRequestTest, PostsTheBodyAndHeadersInOrderAndReadsTheAnswer) {
  LocalHttpServer server([](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_header("Retry-After", "7");
    res.set_content("h\xC3\xA9llo", "text/plain");
  });
  WebRequest request(server.Url("/ev?x=1"), "POST");
  request.SetUploadData("{\"k\":\"\xE2\x82\xAC\"}");
  request.SetDownloadBuffer(true);
  request.SetRequestHeader("X-First", "1");
  request.SetRequestHeader("X-Second", "2");
  request.SetRequestHeader("x-first",
                           "one"); // replaces in place, whatever the case
  EXPECT_EQ(request.requestHeaders(),
            (std::vector<WebRequest::Header>{{"X-First", "one"}, {"X-Second", "2"}}));

  long resumedOn = -1;
  host().StartCoroutine(SendAndNote(request, resumedOn));
  EXPECT_FALSE(request.isDone());
  EXPECT_EQ(request.result(), WebRequest::Result::InProgress);
  ASSERT_TRUE(PumpUntil(engine, [&] { return resumedOn >= 0; }));

  EXPECT_EQ(request.result(), WebRequest::Result::Success);
  EXPECT_EQ(request.responseCode(), 201);
  EXPECT_EQ(request.error(), "");
  EXPECT_EQ(request.text(), "h\xC3\xA9llo");
  EXPECT_EQ(request.GetResponseHeader("retry-after"), "7");
  // Seen done by the frame's poll, so the task goes on in that same frame.
  EXPECT_EQ(resumedOn, Time::frameCount());

  auto got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].path, "/ev");
  EXPECT_EQ(got[0].body, "{\"k\":\"\xE2\x82\xAC\"}");
  EXPECT_EQ(got[0].Header("X-First"), "one");
  EXPECT_EQ(got[0].Header("Expect"), "");
  EXPECT_EQ(net->activeCount(), 0u);
}

TEST_F(WebRequestTest, ResultsAndErrorTextsByOutcome) {
  LocalHttpServer server([](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.path.substr(1));
    res.set_content("body of " + req.path, "text/plain");
  });
  struct Case {
    std::string url;
    WebRequest::Result result;
    long code;
    std::string errorStart;
  };
  const Case cases[] = {
      {server.Url("/200"), WebRequest::Result::Success, 200, ""},
      {server.Url("/302"), WebRequest::Result::Success, 302, ""}, // redirects are not followed
      {server.Url("/404"), WebRequest::Result::ProtocolError, 404, "HTTP/1.1 404 Not Found"},
      {server.Url("/500"), WebRequest::Result::ProtocolError, 500,
       "HTTP/1.1 500 Internal Server Error"},
      {"http://127.0.0.1:1/ev", WebRequest::Result::ConnectionError, 0, "Couldn't connect"},
      {"ftp://127.0.0.1/ev", WebRequest::Result::ConnectionError, 0, "Unsupported protocol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WebRequest request(c.url);
    request.SetDownloadBuffer(true);
    request.Send();
    ASSERT_TRUE(PumpUntil(engine, [&] { return request.isDone(); }));
    EXPECT_EQ(request.result(), c.result);
    EXPECT_EQ(request.responseCode(), c.code);
    EXPECT_EQ(request.error().substr(0, c.errorStart.size()), c.errorStart);
    if (c.result != WebRequest::Result::Success) {
      EXPECT_FALSE(request.error().empty());
    }
  }
}

TEST_F(WebRequestTest, AnEndlessTimeOutStillLetsTheAnswerThrough) {
  LocalHttpServer server;
  for (double seconds : {1e300, std::numeric_limits<double>::infinity()}) {
    WebRequest request(server.Url(), "GET");
    request.setTimeoutSeconds(seconds);
    request.Send();
    ASSERT_TRUE(PumpUntil(
        engine, [&] { return request.isDone(); }, 5))
        << seconds;
    EXPECT_EQ(request.result(), WebRequest::Result::Success) << seconds;
  }
}

TEST_F(WebRequestTest, AServerThatNeverAnswersHitsTheTimeOut) {
  LocalHttpServer* self = nullptr;
  LocalHttpServer server(
      [&](const httplib::Request&, httplib::Response&) { self->HoldUntilReleased(); });
  self = &server;
  WebRequest request(server.Url(), "POST");
  EXPECT_EQ(request.timeoutSeconds(), WebRequest::kDefaultTimeoutSeconds);
  request.setTimeoutSeconds(0.3);
  request.SetUploadData("{}");
  auto started = std::chrono::steady_clock::now();
  request.Send();
  ASSERT_TRUE(PumpUntil(
      engine, [&] { return request.isDone(); }, 5));
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(request.result(), WebRequest::Result::ConnectionError);
  EXPECT_NE(request.error().find("imed out"), std::string::npos) << request.error();
  EXPECT_GE(took, 0.25);
  EXPECT_LT(took, 3.0);
  server.Release();
}

TEST_F(WebRequestTest, DestroyingAWaitingRequestAbortsAndReleasesIt) {
  LocalHttpServer* self = nullptr;
  LocalHttpServer server(
      [&](const httplib::Request&, httplib::Response&) { self->HoldUntilReleased(); });
  self = &server;
  {
    WebRequest request(server.Url());
    request.Send();
    ASSERT_TRUE(PumpUntil(engine, [&] { return server.count() == 1; }));
    EXPECT_EQ(net->activeCount(), 1u);
  }
  EXPECT_EQ(net->activeCount(), 0u);

  WebRequest aborted(server.Url());
  aborted.Send();
  aborted.Abort();
  EXPECT_TRUE(aborted.isDone());
  EXPECT_EQ(aborted.result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(aborted.error(), "Request aborted");
  EXPECT_EQ(net->activeCount(), 0u);
  server.Release();
}

TEST_F(WebRequestTest, RefusesChangesAfterSendingAndBadHeaders) {
  WebRequest request("http://127.0.0.1:1/");
  EXPECT_THROW(request.SetRequestHeader("X-Bad", "a\r\nInjected: 1"), std::invalid_argument);
  EXPECT_THROW(request.SetRequestHeader("Bad:Name", "v"), std::invalid_argument);
  EXPECT_THROW(request.SetRequestHeader("", "v"), std::invalid_argument);
  EXPECT_THROW(request.setTimeoutSeconds(-1), std::invalid_argument);
  request.Send();
  EXPECT_THROW(request.SetRequestHeader("X-Late", "v"), std::runtime_error);
  EXPECT_THROW(request.Send(), std::runtime_error);
}

TEST(WebRequestWithoutNetTest, NeedsANetModuleInTheRunningEngine) {
  Engine bare;
  WebRequest request("http://127.0.0.1:1/");
  EXPECT_THROW(request.Send(), std::runtime_error);
  EXPECT_FALSE(request.isDone());
}

TEST_F(WebRequestTest, TlsIsVerifiedAgainstTheSystemStoreOrTheGivenCaFile) {
  auto tls = testsupport::MakeSelfSignedCertificate(dir.path());
  LocalHttpServer server({}, &tls);
  ASSERT_EQ(server.Url().substr(0, 8), "https://");

  WebRequest untrusted(server.Url());
  untrusted.Send();
  ASSERT_TRUE(PumpUntil(engine, [&] { return untrusted.isDone(); }));
  EXPECT_EQ(untrusted.result(), WebRequest::Result::ConnectionError);
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
  EXPECT_EQ(server.count(), 0u);

  WebRequest trusted(server.Url());
  trusted.setCaFile(tls.certFile);
  trusted.Send();
  ASSERT_TRUE(PumpUntil(engine, [&] { return trusted.isDone(); }));
  EXPECT_EQ(trusted.result(), WebRequest::Result::Success) << trusted.error();
  EXPECT_EQ(server.count(), 1u);
}

// An answer is read up to its limits: the kept part of a body within them, and a body or headers
// beyond them end the transfer as a connection error at once, with no more read.
TEST_F(WebRequestTest, AnAnswerBeyondItsLimitsEndsTheTransfer) {
  const size_t bodySize = 300 * 1024;
  LocalHttpServer server([&](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/refused") res.status = 400;
    if (req.path == "/headers")
      for (int i = 0; i < 400; ++i)
        res.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
    res.set_content(std::string(bodySize, 'b'), "text/plain");
  });
  struct Case {
    const char* path;
    size_t kept, max;
    WebRequest::Result result;
    long code;
    size_t keptSize;
    const char* error;
  };
  const Case cases[] = {
      {"/body", 4096, bodySize, WebRequest::Result::Success, 200, 4096, ""},
      {"/body", 4096, bodySize - 1, WebRequest::Result::ConnectionError, 0, 0,
       "the answer's body went beyond 307199 bytes; transfer aborted"},
      {"/body", 4096, 65536, WebRequest::Result::ConnectionError, 0, 0,
       "the answer's body went beyond 65536 bytes; transfer aborted"},
      {"/refused", 4096, 65536, WebRequest::Result::ProtocolError, 400, 0,
       "the answer's body went beyond 65536 bytes; transfer aborted"},
      {"/headers", 4096, bodySize, WebRequest::Result::ConnectionError, 0, 0,
       "the answer's headers went beyond 262144 bytes; transfer aborted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " up to " + std::to_string(c.max));
    WebRequest request(server.Url(c.path), "POST");
    request.SetUploadData("{}");
    request.SetDownloadBuffer(true);
    request.SetDownloadLimits(c.kept, c.max);
    long resumedOn = -1;
    host().StartCoroutine(SendAndNote(request, resumedOn));
    ASSERT_TRUE(PumpUntil(engine, [&] { return resumedOn >= 0; }));
    EXPECT_EQ(request.result(), c.result);
    EXPECT_EQ(request.error(), c.error);
    EXPECT_EQ(request.responseCode(), c.code);
    if (c.result == WebRequest::Result::Success) {
      EXPECT_EQ(request.text().size(), c.keptSize);
    }
    EXPECT_LE(request.text().size(), c.kept);
  }
  WebRequest sent(server.Url(), "GET");
  long resumedOn = -1;
  host().StartCoroutine(SendAndNote(sent, resumedOn));
  EXPECT_THROW(sent.SetDownloadLimits(1, 1), std::runtime_error);
  EXPECT_TRUE(PumpUntil(engine, [&] { return resumedOn >= 0; }));
}

// A CA file is the whole trust store: a certificate the system trusts is not trusted with it.
// A folder of hashed certificates stands in for the system's store.
TEST_F(WebRequestTest, ACaFileReplacesTheSystemTrustStore) {
  const auto serverDir = dir.path() / "server";
  const auto otherDir = dir.path() / "other";
  const auto systemDir = dir.path() / "system-store";
  for (const auto& d : {serverDir, otherDir, systemDir}) std::filesystem::create_directories(d);
  auto tls = testsupport::MakeSelfSignedCertificate(serverDir);
  // Another CA, by another name, so that the search for the server's issuer cannot stop at it.
  const std::string otherCa = (otherDir / "ca.pem").string();
  ASSERT_EQ(
      std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                   "-nodes -days 1 -subj /CN=another-ca -keyout '" +
                   (otherDir / "key.pem").string() + "' -out '" + otherCa + "' >/dev/null 2>&1")
                      .c_str()),
      0);
  std::filesystem::copy_file(tls.certFile, systemDir / "server.pem");
  ASSERT_EQ(std::system(("openssl rehash '" + systemDir.string() + "' >/dev/null 2>&1").c_str()),
            0);
  LocalHttpServer server({}, &tls);
  WebRequest::SetSystemCaFolderForTests(systemDir.string());

  WebRequest bySystem(server.Url());
  bySystem.Send();
  ASSERT_TRUE(PumpUntil(engine, [&] { return bySystem.isDone(); }));
  EXPECT_EQ(bySystem.result(), WebRequest::Result::Success) << bySystem.error();

  WebRequest byOtherCa(server.Url());
  byOtherCa.setCaFile(otherCa);
  byOtherCa.Send();
  ASSERT_TRUE(PumpUntil(engine, [&] { return byOtherCa.isDone(); }));
  EXPECT_EQ(byOtherCa.result(), WebRequest::Result::ConnectionError);
  EXPECT_NE(byOtherCa.error().find("certificate"), std::string::npos) << byOtherCa.error();

  WebRequest::SetSystemCaFolderForTests({});
  EXPECT_EQ(server.count(), 1u);
}

} // namespace

#else

TEST(WebRequestTest, NeedsTheLocalHttpServer) {
  FAIL() << "unit_tests is built without cpp-httplib, which these tests serve HTTP with: link it "
            "(pkg-config cpp-httplib, PkgConfig::HTTPLIB)";
}

#endif

#include <gtest/gtest.h>

#include <dlfcn.h>

// The test server needs the cpp-httplib library and its build options (from pkg-config).
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

#include <string>

#include "platform/engine/Engine.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/net/NetModule.h"
#include "platform/net/Url.h"
#include "platform/net/WebRequest.h"
#include "support/LogCapture.h"

using namespace platform;
using testsupport::LocalHttpServer;
using testsupport::LogCapture;
using testsupport::PumpUntil;

namespace {

struct Host : Component {};

Task Send(WebRequest& request) { co_await request.Send(); }

bool CurlMapped() {
  void* handle = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Each test runs in a process of its own (ctest), so the process's libcurl is unopened at start.
TEST(CurlLibrary, OpenedByTheFirstRequestNotByTheEngine) {
  if (CurlMapped()) GTEST_SKIP() << "libcurl was already loaded by this process";
  LocalHttpServer server;
  Engine engine;
  engine.AddModule<NetModule>();
  Host& host = engine.CreateObject("host").AddComponent<Host>();
  for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60);
  EXPECT_FALSE(CurlMapped()) << "the engine and its frames loaded libcurl";

  WebRequest request(server.Url("/first"), "POST");
  request.SetUploadData("{}");
  host.StartCoroutine(Send(request));
  EXPECT_TRUE(CurlMapped());
  ASSERT_TRUE(PumpUntil(engine, [&] { return request.isDone(); }));
  EXPECT_EQ(request.result(), WebRequest::Result::Success) << request.error();
  EXPECT_EQ(server.received().size(), 1u);
}

// What a machine without libcurl, or with one too old, sees: every request fails at once with
// the reason, said once in the log, and no text passes for a URL.
TEST(CurlLibrary, AMissingOrUnfitLibraryFailsEachRequestWithTheReason) {
  struct Case {
    const char* soname;
    const char* reason;
  };
  const Case cases[] = {
      {"libfruitmerge-no-such-curl.so.4", "cannot be loaded"},
      {"libz.so.1", "is too old: it has no curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    LogCapture log;
    CurlLibrary library(c.soname);
    CurlLibrary::UseForTests(&library);
    Engine engine;
    engine.AddModule<NetModule>();
    Host& host = engine.CreateObject("host").AddComponent<Host>();

    WebRequest first("http://127.0.0.1:9/never", "POST");
    WebRequest second("http://127.0.0.1:9/never", "GET");
    host.StartCoroutine(Send(first));
    host.StartCoroutine(Send(second));
    EXPECT_TRUE(first.isDone());
    EXPECT_TRUE(second.isDone());
    for (const WebRequest* r : {&first, &second}) {
      EXPECT_EQ(r->result(), WebRequest::Result::ConnectionError);
      EXPECT_NE(r->error().find(c.soname), std::string::npos) << r->error();
      EXPECT_NE(r->error().find(c.reason), std::string::npos) << r->error();
    }
    EXPECT_FALSE(Url::Parse("https://example.org/x").has_value());
    int said = 0;
    for (const auto& line : log.lines())
      if (line.type == LogType::Error && line.text.find(c.soname) != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
    CurlLibrary::UseForTests(nullptr);
  }
}

} // namespace

#endif

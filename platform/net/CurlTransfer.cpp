// The transfer of a WebRequest on the desktop: one libcurl easy handle, run by the NetModule's
// multi handle. Built in place of web/FetchTransfer.cpp.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/NetModule.h"
#include "platform/net/Url.h"
#include "platform/net/WebTransfer.h"

namespace platform {

struct WebRequest::Transfer::Backend {
  explicit Backend(Transfer& owner) : t(owner) {}

  Transfer& t;
  const CurlApi* curl = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::shared_ptr<CurlMulti> multi;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  size_t bodyBytes = 0;
  size_t headerBytes = 0;
  const char* overLimit = nullptr; // what went beyond its limit and ended the transfer
  std::string statusLine;

  // Headers beyond this are no answer a client needs: the transfer ends rather than grow.
  static constexpr size_t kLongestHeaders = 256 * 1024;

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* b = static_cast<Backend*>(self);
    Transfer& t = b->t;
    const size_t n = size * count;
    if (n > t.bodyLimit - b->bodyBytes) {
      b->overLimit = "body";
      return 0; // libcurl ends the transfer with a write error
    }
    b->bodyBytes += n;
    if (t.keepBody && t.body.size() < t.keptLimit)
      t.body.append(data, std::min(n, t.keptLimit - t.body.size()));
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* b = static_cast<Backend*>(self);
    b->headerBytes += size * count;
    if (b->headerBytes > kLongestHeaders) {
      b->overLimit = "headers";
      return 0;
    }
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new response (after a 100 Continue, say): forget the headers of the one before.
      b->statusLine = std::string(TrimHeaderText(line));
      b->t.responseHeaders.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      b->t.responseHeaders.emplace_back(std::string(TrimHeaderText(line.substr(0, colon))),
                                        std::string(TrimHeaderText(line.substr(colon + 1))));
    }
    return size * count;
  }

  void SetOptions() {
    curl->easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!t.caFile.empty()) {
      // Only that CA is trusted: libcurl's built-in bundle is replaced, and its built-in folder
      // of certificates and the system's native store, which would add to it, are off.
      curl->easy_setopt(easy, CURLOPT_CAINFO, t.caFile.c_str());
      curl->easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      curl->easy_setopt(easy, CURLOPT_SSL_OPTIONS, 0L);
    } else if (!SystemCaFolderForTests().empty()) {
      curl->easy_setopt(easy, CURLOPT_CAPATH, SystemCaFolderForTests().c_str());
    }
    // Redirects are not followed: the kit's headers (its app key among them) must not be
    // handed on to another host.
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Any time-out beyond a century is as good as one, and still fits in a long of milliseconds.
    constexpr double kLongestMs = 100.0 * 365 * 24 * 3600 * 1000;
    if (t.timeout > 0)
      curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                        static_cast<long>(std::min(std::ceil(t.timeout * 1000), kLongestMs)));
    if (auto parsed = Url::Parse(t.url); parsed && parsed->IsLoopback())
      curl->easy_setopt(easy, CURLOPT_PROXY, ""); // loopback traffic never goes through a proxy

    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Backend::OnBody);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Backend::OnHeader);
    curl->easy_setopt(easy, CURLOPT_HEADERDATA, this);

    const std::string& verb = t.method;
    if (verb == "GET" && !t.hasUpload) {
      curl->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD" && !t.hasUpload) {
      curl->easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (t.hasUpload || verb == "POST") {
      // The body is sent from our buffer as it stands, a zero-length one included.
      curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(t.upload.size()));
      curl->easy_setopt(easy, CURLOPT_POSTFIELDS, t.upload.data());
      if (verb != "POST") curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
    } else {
      curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    bool hasContentType = false;
    for (auto& [name, value] : t.headers) {
      hasContentType = hasContentType || SameHeaderName(name, "Content-Type");
      // "Name;" is libcurl's way to send a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList = curl->slist_append(headerList, line.c_str());
    }
    if (t.hasUpload && !hasContentType)
      headerList = curl->slist_append(headerList, "Content-Type: application/octet-stream");
    // No "Expect: 100-continue" round trip before a larger body.
    headerList = curl->slist_append(headerList, "Expect:");
    curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
  }

  void Complete(CURLcode curlCode) {
    t.done = true;
    if (overLimit) {
      // A refusal stays a refusal, however long its page; any other answer cut short failed.
      curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.code);
      t.result = t.code >= 400 ? Result::ProtocolError : Result::ConnectionError;
      if (t.code < 400) t.code = 0;
      t.error =
          std::string("the answer's ") + overLimit + " went beyond " +
          std::to_string(std::string_view(overLimit) == "body" ? t.bodyLimit : kLongestHeaders) +
          " bytes; transfer aborted";
    } else if (curlCode != CURLE_OK) {
      t.result = Result::ConnectionError;
      // libcurl's detail often ends with the general text again; say it once.
      const std::string general = curl->easy_strerror(curlCode);
      std::string detail = errorBuffer;
      if (detail.ends_with(": " + general)) detail.resize(detail.size() - general.size() - 2);
      t.error = detail.empty() ? general : general + ": " + detail;
    } else {
      curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.code);
      if (t.code >= 400) {
        t.result = Result::ProtocolError;
        t.error = statusLine.empty() ? "HTTP error " + std::to_string(t.code) : statusLine;
      } else {
        t.result = Result::Success;
      }
    }
    // The connection goes back to libcurl's pool; the easy handle is freed with the request.
    multi.reset();
  }
};

WebRequest::Transfer::Transfer() = default;
WebRequest::Transfer::~Transfer() { Release(); }

void WebRequest::Transfer::Start() {
  backend = std::make_unique<Backend>(*this);
  Backend& b = *backend;
  b.multi = NetModule::MultiOfRunningEngine();
  b.curl = CurlLibrary::Get();
  if (!b.curl) {
    // Nothing can be sent: the request ends at once, as one that found no network.
    b.multi.reset();
    sent = true;
    FailWithoutAnswer(CurlLibrary::error());
    return;
  }
  b.easy = b.curl->easy_init();
  if (!b.easy) throw std::runtime_error("libcurl could not create a transfer");
  b.SetOptions();
  b.multi->Add(b.easy, [&b](int curlResult) { b.Complete(static_cast<CURLcode>(curlResult)); });
  sent = true;
}

void WebRequest::Transfer::Stop() {
  if (!backend) return;
  if (backend->multi && backend->easy) backend->multi->Remove(backend->easy);
  backend->multi.reset();
}

// A process here ends when it chooses, and waits for its requests instead.
bool WebRequest::Transfer::CanLeaveBehind() { return false; }
bool WebRequest::Transfer::StartLeftBehind() { return false; }

bool WebRequest::Transfer::RunUntilDone(double seconds) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                           std::chrono::duration<double>(seconds));
  while (!done && backend && backend->multi) {
    backend->multi->Perform();
    if (done || clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done;
}

void WebRequest::Transfer::Release() {
  if (!backend) return;
  Backend& b = *backend;
  Stop();
  if (b.easy) b.curl->easy_cleanup(b.easy);
  b.easy = nullptr;
  if (b.headerList) b.curl->slist_free_all(b.headerList);
  b.headerList = nullptr;
}

} // namespace platform

#include "platform/net/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/net/CurlLibrary.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/NetModule.h"
#include "platform/net/Url.h"

namespace platform {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// What stands in for the system's folder of certificates (tests); empty for libcurl's own.
std::string& SystemCaFolder() {
  static std::string folder;
  return folder;
}

} // namespace

class WebRequest::Transfer {
public:
  std::string url;
  std::string method;
  std::vector<Header> headers;
  std::string upload;
  bool hasUpload = false;
  bool keepBody = false;
  size_t keptLimit = SIZE_MAX;
  size_t bodyLimit = SIZE_MAX;
  size_t bodyBytes = 0;
  size_t headerBytes = 0;
  const char* overLimit = nullptr; // what went beyond its limit and ended the transfer
  double timeout = kDefaultTimeoutSeconds;
  std::string caFile;

  bool sent = false;
  bool done = false;
  Result result = Result::InProgress;
  long code = 0;
  std::string error;
  std::string body;
  std::string statusLine;
  std::vector<Header> responseHeaders;

  const CurlApi* curl = nullptr; // libcurl, once the request is sent
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::shared_ptr<CurlMulti> multi;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  ~Transfer() { Release(); }

  void Release() {
    if (multi && easy) multi->Remove(easy);
    multi.reset();
    if (easy) curl->easy_cleanup(easy);
    easy = nullptr;
    if (headerList) curl->slist_free_all(headerList);
    headerList = nullptr;
  }

  // Headers beyond this are no answer a client needs: the transfer ends rather than grow.
  static constexpr size_t kLongestHeaders = 256 * 1024;

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    if (n > t->bodyLimit - t->bodyBytes) {
      t->overLimit = "body";
      return 0; // libcurl ends the transfer with a write error
    }
    t->bodyBytes += n;
    if (t->keepBody && t->body.size() < t->keptLimit)
      t->body.append(data, std::min(n, t->keptLimit - t->body.size()));
    return n;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->headerBytes += size * count;
    if (t->headerBytes > kLongestHeaders) {
      t->overLimit = "headers";
      return 0;
    }
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new response (after a 100 Continue, say): forget the headers of the one before.
      t->statusLine = std::string(Trim(line));
      t->responseHeaders.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      t->responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                      std::string(Trim(line.substr(colon + 1))));
    }
    return size * count;
  }

  void Start() {
    multi = NetModule::MultiOfRunningEngine();
    curl = CurlLibrary::Get();
    if (!curl) {
      // Nothing can be sent: the request ends at once, as one that found no network.
      multi.reset();
      sent = done = true;
      result = Result::ConnectionError;
      error = CurlLibrary::error();
      return;
    }
    easy = curl->easy_init();
    if (!easy) throw std::runtime_error("libcurl could not create a transfer");
    curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) {
      // Only that CA is trusted: libcurl's built-in bundle is replaced, and its built-in folder
      // of certificates and the system's native store, which would add to it, are off.
      curl->easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
      curl->easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      curl->easy_setopt(easy, CURLOPT_SSL_OPTIONS, 0L);
    } else if (!SystemCaFolder().empty()) {
      curl->easy_setopt(easy, CURLOPT_CAPATH, SystemCaFolder().c_str());
    }
    // Redirects are not followed: the kit's headers (its app key among them) must not be
    // handed on to another host.
    curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Any time-out beyond a century is as good as one, and still fits in a long of milliseconds.
    constexpr double kLongestMs = 100.0 * 365 * 24 * 3600 * 1000;
    if (timeout > 0)
      curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                        static_cast<long>(std::min(std::ceil(timeout * 1000), kLongestMs)));
    if (auto parsed = Url::Parse(url); parsed && parsed->IsLoopback())
      curl->easy_setopt(easy, CURLOPT_PROXY, ""); // loopback traffic never goes through a proxy

    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl->easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl->easy_setopt(easy, CURLOPT_HEADERDATA, this);

    if (method == "GET" && !hasUpload) {
      curl->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD" && !hasUpload) {
      curl->easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hasUpload || method == "POST") {
      // The body is sent from our buffer as it stands, a zero-length one included.
      curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload.size()));
      curl->easy_setopt(easy, CURLOPT_POSTFIELDS, upload.data());
      if (method != "POST") curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
      curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    bool hasContentType = false;
    for (auto& [name, value] : headers) {
      hasContentType = hasContentType || SameName(name, "Content-Type");
      // "Name;" is libcurl's way to send a header with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headerList = curl->slist_append(headerList, line.c_str());
    }
    if (hasUpload && !hasContentType)
      headerList = curl->slist_append(headerList, "Content-Type: application/octet-stream");
    // No "Expect: 100-continue" round trip before a larger body.
    headerList = curl->slist_append(headerList, "Expect:");
    curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    multi->Add(easy, [this](int curlResult) { Complete(static_cast<CURLcode>(curlResult)); });
    sent = true;
  }

  void Complete(CURLcode curlCode) {
    done = true;
    if (overLimit) {
      // A refusal stays a refusal, however long its page; any other answer cut short failed.
      curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      result = code >= 400 ? Result::ProtocolError : Result::ConnectionError;
      if (code < 400) code = 0;
      error = std::string("the answer's ") + overLimit + " went beyond " +
              std::to_string(std::string_view(overLimit) == "body" ? bodyLimit : kLongestHeaders) +
              " bytes; transfer aborted";
    } else if (curlCode != CURLE_OK) {
      result = Result::ConnectionError;
      // libcurl's detail often ends with the general text again; say it once.
      const std::string general = curl->easy_strerror(curlCode);
      std::string detail = errorBuffer;
      if (detail.ends_with(": " + general)) detail.resize(detail.size() - general.size() - 2);
      error = detail.empty() ? general : general + ": " + detail;
    } else {
      curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 400) {
        result = Result::ProtocolError;
        error = statusLine.empty() ? "HTTP error " + std::to_string(code) : statusLine;
      } else {
        result = Result::Success;
      }
    }
    // The connection goes back to libcurl's pool; the easy handle is freed with the request.
    multi.reset();
  }

  void Abort() {
    if (!sent || done) return;
    if (multi && easy) multi->Remove(easy);
    multi.reset();
    done = true;
    result = Result::ConnectionError;
    error = "Request aborted";
  }

  void RequireNotSent() const {
    if (sent) throw std::runtime_error("A web request cannot be changed once it has been sent");
  }
};

bool WebRequest::SendOperation::await_ready() const {
  auto t = transfer.lock();
  return !t || t->done;
}

void WebRequest::SendOperation::await_suspend(Task::Handle h) const {
  std::weak_ptr<Transfer> w = transfer;
  SuspendCurrent(h, WaitKind::Condition, 0, [w] {
    auto t = w.lock();
    return !t || t->done;
  });
}

WebRequest::WebRequest(std::string url, std::string method) : t_(std::make_shared<Transfer>()) {
  t_->url = std::move(url);
  t_->method = std::move(method);
}

WebRequest::~WebRequest() = default;
WebRequest::WebRequest(WebRequest&&) noexcept = default;
WebRequest& WebRequest::operator=(WebRequest&&) noexcept = default;

const std::string& WebRequest::url() const { return t_->url; }
void WebRequest::setUrl(std::string url) {
  t_->RequireNotSent();
  t_->url = std::move(url);
}
const std::string& WebRequest::method() const { return t_->method; }
void WebRequest::setMethod(std::string method) {
  t_->RequireNotSent();
  t_->method = std::move(method);
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  t_->RequireNotSent();
  auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  if (name.empty() || name.find(':') != std::string::npos ||
      std::any_of(name.begin(), name.end(), bad) || std::any_of(value.begin(), value.end(), bad))
    throw std::invalid_argument("Invalid HTTP header name or value for '" + name + "'");
  for (auto& h : t_->headers)
    if (SameName(h.first, name)) {
      h.second = value;
      return;
    }
  t_->headers.emplace_back(name, value);
}

std::string WebRequest::GetRequestHeader(std::string_view name) const {
  for (auto& h : t_->headers)
    if (SameName(h.first, name)) return h.second;
  return {};
}

const std::vector<WebRequest::Header>& WebRequest::requestHeaders() const { return t_->headers; }

void WebRequest::SetUploadData(std::string bytes) {
  t_->RequireNotSent();
  t_->upload = std::move(bytes);
  t_->hasUpload = true;
}
bool WebRequest::hasUploadData() const { return t_->hasUpload; }
void WebRequest::SetDownloadBuffer(bool keep) {
  t_->RequireNotSent();
  t_->keepBody = keep;
}

void WebRequest::SetDownloadLimits(size_t keptBytes, size_t maxBytes) {
  t_->RequireNotSent();
  t_->keptLimit = keptBytes;
  t_->bodyLimit = maxBytes;
}

double WebRequest::timeoutSeconds() const { return t_->timeout; }
void WebRequest::setTimeoutSeconds(double seconds) {
  t_->RequireNotSent();
  if (!(seconds >= 0)) throw std::invalid_argument("A time-out cannot be negative");
  t_->timeout = seconds;
}
const std::string& WebRequest::caFile() const { return t_->caFile; }
void WebRequest::setCaFile(std::string path) {
  t_->RequireNotSent();
  t_->caFile = std::move(path);
}

void WebRequest::SetSystemCaFolderForTests(std::string folder) {
  SystemCaFolder() = std::move(folder);
}

WebRequest::SendOperation WebRequest::Send() {
  t_->RequireNotSent();
  try {
    t_->Start();
  } catch (...) {
    t_->Release();
    throw;
  }
  return SendOperation{t_};
}

void WebRequest::Abort() { t_->Abort(); }

bool WebRequest::isDone() const { return t_->done; }

// A process here ends when it chooses, and waits for its requests instead.
bool WebRequest::SendLeftBehind() { return false; }
bool WebRequest::CanSendLeftBehind() { return false; }

bool WebRequest::WaitUntilDone(double seconds) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::duration_cast<clock::duration>(
                                           std::chrono::duration<double>(std::max(0.0, seconds)));
  while (!t_->done && t_->multi) {
    t_->multi->Perform();
    if (t_->done || clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return t_->done;
}
WebRequest::Result WebRequest::result() const { return t_->result; }
long WebRequest::responseCode() const { return t_->code; }
const std::string& WebRequest::error() const { return t_->error; }
const std::string& WebRequest::text() const { return t_->body; }

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  for (auto& h : t_->responseHeaders)
    if (SameName(h.first, name)) return h.second;
  return {};
}

} // namespace platform

// WebRequest and NetModule in the browser: each transfer is an emscripten_fetch (an XHR), which
// the browser runs between frames; a task sees its request done on the first frame after the
// browser reported it. Built instead of WebRequest.cpp, CurlMulti.cpp and NetModule.cpp.
//
// What the browser decides for us: redirects are followed (an XHR cannot refuse them), a
// cross-origin request goes out only when the server allows it (CORS), a few headers such as
// User-Agent are the browser's own, and only the response headers the server exposes are seen.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "platform/engine/Engine.h"
#include "platform/net/NetModule.h"
#include "platform/net/WebRequest.h"

// Fetch.xhrs holds the XHR of each fetch by its id. An XHR aborted there fires none of the
// handlers that would write into the fetch afterwards.
EM_JS(void, fruitmerge_abort_xhr, (unsigned id), {
  var xhr = Fetch.xhrs[id - 1];
  if (xhr) xhr.abort();
});

// A fetch the page may leave behind as it closes; its outcome is not looked at. The headers come
// as a JSON object text.
EM_JS(int, fruitmerge_fetch_left_behind,
      (const char* url, const char* method, const char* headers, const char* body, int size), {
        try {
          fetch(UTF8ToString(url), {
            method : UTF8ToString(method),
            headers : JSON.parse(UTF8ToString(headers)),
            body : HEAPU8.slice(body, body + size),
            keepalive : true,
            credentials : 'omit'
          }).catch(function() {});
          return 1;
        } catch (e) {
          return 0;
        }
      });

namespace platform {

// The transfers still running, for NetModule::activeCount.
class CurlMulti {
public:
  std::unordered_set<const void*> active;
};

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

} // namespace

class WebRequest::Transfer {
public:
  std::string url;
  std::string method;
  std::vector<Header> headers;
  std::string upload;
  bool hasUpload = false;
  bool keepBody = false;
  // The browser holds the whole answer itself; these bound what the game keeps and accepts.
  size_t keptLimit = SIZE_MAX;
  size_t bodyLimit = SIZE_MAX;
  double timeout = kDefaultTimeoutSeconds;
  std::string caFile; // the browser's trust store decides; kept for the interface

  bool sent = false;
  bool done = false;
  Result result = Result::InProgress;
  long code = 0;
  std::string error;
  std::string body;
  std::vector<Header> responseHeaders;

  // The fetch in flight and the cell its callbacks find us through; the cell outlives us when we
  // go first, so a late callback finds it empty.
  struct Link {
    Transfer* owner;
  };
  emscripten_fetch_t* fetch = nullptr;
  Link* link = nullptr;
  std::shared_ptr<CurlMulti> multi;
  std::chrono::steady_clock::time_point startedAt;
  // The strings the fetch reads until it is sent.
  std::vector<const char*> headerPointers;

  ~Transfer() { Release(); }

  void Release() {
    if (!fetch) return;
    // Still in flight: the XHR is stopped, so nothing writes into the fetch once it is freed.
    link->owner = nullptr;
    fruitmerge_abort_xhr(fetch->id);
    emscripten_fetch_close(fetch); // calls OnEnd once more, which sees no owner
    delete link;
    fetch = nullptr;
    link = nullptr;
    if (multi) multi->active.erase(this);
    multi.reset();
  }

  static void OnEnd(emscripten_fetch_t* f) {
    auto* link = static_cast<Link*>(f->userData);
    if (!link || !link->owner) return; // closed by Release
    Transfer* t = link->owner;
    t->Complete(f);
    t->fetch = nullptr;
    t->link = nullptr;
    delete link;
    emscripten_fetch_close(f);
  }

  void ReadHeaders(emscripten_fetch_t* f) {
    responseHeaders.clear();
    const size_t length = emscripten_fetch_get_response_headers_length(f);
    if (length == 0) return;
    std::string text(length, '\0');
    emscripten_fetch_get_response_headers(f, text.data(), length);
    std::string_view rest(text.c_str());
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (auto colon = line.find(':'); colon != std::string_view::npos)
        responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                     std::string(Trim(line.substr(colon + 1))));
    }
  }

  void Complete(emscripten_fetch_t* f) {
    done = true;
    if (multi) multi->active.erase(this);
    multi.reset();
    headerPointers.clear();
    code = f->status;
    if (code == 0 || code == 0xffff) {
      // No response: the browser tells a refused connection, a failed CORS check and a lost
      // network apart only in its console.
      code = 0;
      result = Result::ConnectionError;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
      if (timeout > 0 && seconds >= timeout)
        error = "Timeout was reached";
      else
        error = "Could not reach the server (refused, unreachable or not allowed by CORS)";
      return;
    }
    ReadHeaders(f);
    const size_t received = static_cast<size_t>(f->numBytes);
    if (received > bodyLimit && code < 400) {
      code = 0;
      result = Result::ConnectionError;
      error = "the answer's body went beyond " + std::to_string(bodyLimit) +
              " bytes; transfer aborted";
      return;
    }
    if (keepBody && f->data && received > 0) body.assign(f->data, std::min(received, keptLimit));
    if (code >= 400) {
      result = Result::ProtocolError;
      // The browser keeps the reason phrase but not the protocol of the status line.
      error = "HTTP " + std::to_string(code);
      if (f->statusText[0]) error += std::string(" ") + f->statusText;
    } else {
      result = Result::Success;
    }
  }

  void Start() {
    multi = NetModule::MultiOfRunningEngine();
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    if (method.size() >= sizeof attr.requestMethod)
      throw std::invalid_argument("HTTP method too long: " + method);
    std::strcpy(attr.requestMethod, method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.onsuccess = &Transfer::OnEnd;
    attr.onerror = &Transfer::OnEnd;
    constexpr double kLongestMs = 4.0e9; // the field is 32 bits of milliseconds
    attr.timeoutMSecs =
        timeout > 0 ? static_cast<unsigned long>(std::min(std::ceil(timeout * 1000), kLongestMs))
                    : 0;
    bool hasContentType = false;
    for (auto& [name, value] : headers) {
      hasContentType = hasContentType || SameName(name, "Content-Type");
      // The browser sends its own User-Agent and refuses to let a page set one.
      if (SameName(name, "User-Agent")) continue;
      headerPointers.push_back(name.c_str());
      headerPointers.push_back(value.c_str());
    }
    static const char kContentType[] = "Content-Type";
    static const char kOctets[] = "application/octet-stream";
    if (hasUpload && !hasContentType) {
      headerPointers.push_back(kContentType);
      headerPointers.push_back(kOctets);
    }
    headerPointers.push_back(nullptr);
    attr.requestHeaders = headerPointers.data();
    if (hasUpload || method == "POST") {
      attr.requestData = upload.data();
      attr.requestDataSize = upload.size();
    }
    link = new Link{this};
    attr.userData = link;
    startedAt = std::chrono::steady_clock::now();
    sent = true;
    multi->active.insert(this);
    emscripten_fetch_t* started = emscripten_fetch(&attr, url.c_str());
    // A request the browser cannot start may end (and be closed by OnEnd) before the call returns.
    if (done) return;
    fetch = started;
    if (!fetch) {
      done = true;
      result = Result::ConnectionError;
      error = "The browser refused to start the request";
      if (multi) multi->active.erase(this);
      multi.reset();
      delete link;
      link = nullptr;
    }
  }

  void Abort() {
    if (!sent || done) return;
    Release();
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

WebRequest::SendOperation WebRequest::Send() {
  t_->RequireNotSent();
  t_->Start();
  return SendOperation{t_};
}

void WebRequest::Abort() { t_->Abort(); }

bool WebRequest::isDone() const { return t_->done; }
namespace {

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

} // namespace

bool WebRequest::CanSendLeftBehind() { return true; }

bool WebRequest::SendLeftBehind() {
  if (t_->sent || t_->upload.size() > kLargestLeftBehind) return false;
  std::string headers = "{";
  for (auto& [name, value] : t_->headers) {
    if (SameName(name, "User-Agent")) continue; // the browser's own
    if (headers.size() > 1) headers += ',';
    AppendJsonString(headers, name);
    headers += ':';
    AppendJsonString(headers, value);
  }
  headers += '}';
  return fruitmerge_fetch_left_behind(t_->url.c_str(), t_->method.c_str(), headers.c_str(),
                                      t_->upload.data(), static_cast<int>(t_->upload.size())) != 0;
}

// The page's event loop delivers the answer: nothing can be waited for on this thread.
bool WebRequest::WaitUntilDone(double) { return t_->done; }
WebRequest::Result WebRequest::result() const { return t_->result; }
long WebRequest::responseCode() const { return t_->code; }
const std::string& WebRequest::error() const { return t_->error; }
const std::string& WebRequest::text() const { return t_->body; }

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  for (auto& h : t_->responseHeaders)
    if (SameName(h.first, name)) return h.second;
  return {};
}

// ---- the module ----

NetModule::NetModule() : multi_(std::make_shared<CurlMulti>()) {}
NetModule::~NetModule() = default;

// The browser moves the transfers along by itself.
void NetModule::BeginFrame() {}

size_t NetModule::activeCount() const { return multi_->active.size(); }

std::shared_ptr<CurlMulti> NetModule::MultiOfRunningEngine() {
  Engine* engine = Engine::TryCurrent();
  NetModule* module = engine ? engine->GetModule<NetModule>() : nullptr;
  if (!module) throw std::runtime_error("Web requests need a running engine with a NetModule");
  return module->multi_;
}

} // namespace platform

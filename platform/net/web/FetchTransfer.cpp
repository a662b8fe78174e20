// The transfer of a WebRequest in the browser: an emscripten_fetch (an XHR), which the browser
// runs between frames; a task sees its request done on the first frame after the browser reported
// it. Built instead of CurlTransfer.cpp.
//
// What the browser decides for us: redirects are followed (an XHR cannot refuse them), a
// cross-origin request goes out only when the server allows it (CORS), a few headers such as
// User-Agent are the browser's own, only the response headers the server exposes are seen, and
// its trust store decides TLS (a CA file is kept for the interface only). The browser holds the
// whole answer itself; the limits bound what the game keeps and accepts.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/net/NetModule.h"
#include "platform/net/WebTransfer.h"
#include "platform/net/web/FetchSet.h"

// Fetch.xhrs holds the XHR of each fetch by its id. An XHR aborted there fires none of the
// handlers that would write into the fetch afterwards.
EM_JS(void, fruitmerge_abort_xhr, (unsigned id), {
  var xhr = Fetch.xhrs[id - 1];
  if (xhr) xhr.abort();
});

namespace platform {

struct WebRequest::Transfer::Backend {
  explicit Backend(Transfer& owner) : t(owner) {}

  Transfer& t;
  // The fetch in flight and the cell its callbacks find us through; the cell outlives us when we
  // go first, so a late callback finds it empty.
  struct Link {
    Backend* owner;
  };
  emscripten_fetch_t* fetch = nullptr;
  Link* link = nullptr;
  std::shared_ptr<CurlMulti> multi;
  std::chrono::steady_clock::time_point startedAt;
  // The strings the fetch reads until it is sent.
  std::vector<const char*> headerPointers;

  void Leave() {
    if (multi) multi->active.erase(this);
    multi.reset();
  }

  static void OnEnd(emscripten_fetch_t* f) {
    auto* link = static_cast<Link*>(f->userData);
    if (!link || !link->owner) return; // closed by Release
    Backend* b = link->owner;
    b->Complete(f);
    b->fetch = nullptr;
    b->link = nullptr;
    delete link;
    emscripten_fetch_close(f);
  }

  void ReadHeaders(emscripten_fetch_t* f) {
    t.responseHeaders.clear();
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
        t.responseHeaders.emplace_back(std::string(TrimHeaderText(line.substr(0, colon))),
                                       std::string(TrimHeaderText(line.substr(colon + 1))));
    }
  }

  void Complete(emscripten_fetch_t* f) {
    Leave();
    headerPointers.clear();
    if (f->status == 0 || f->status == 0xffff) {
      // No response: the browser tells a refused connection, a failed CORS check and a lost
      // network apart only in its console.
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
      t.FailWithoutAnswer(t.timeout > 0 && seconds >= t.timeout
                              ? "Timeout was reached"
                              : "Could not reach the server (refused, unreachable or not "
                                "allowed by CORS)");
      return;
    }
    t.done = true;
    t.code = f->status;
    ReadHeaders(f);
    const size_t received = static_cast<size_t>(f->numBytes);
    if (received > t.bodyLimit && t.code < 400) {
      t.FailWithoutAnswer("the answer's body went beyond " + std::to_string(t.bodyLimit) +
                          " bytes; transfer aborted");
      return;
    }
    if (t.keepBody && f->data && received > 0)
      t.body.assign(f->data, std::min(received, t.keptLimit));
    if (t.code >= 400) {
      t.result = Result::ProtocolError;
      // The browser keeps the reason phrase but not the protocol of the status line.
      t.error = "HTTP " + std::to_string(t.code);
      if (f->statusText[0]) t.error += std::string(" ") + f->statusText;
    } else {
      t.result = Result::Success;
    }
  }

  void Start() {
    multi = NetModule::MultiOfRunningEngine();
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    if (t.method.size() >= sizeof attr.requestMethod)
      throw std::invalid_argument("HTTP method too long: " + t.method);
    std::strcpy(attr.requestMethod, t.method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.onsuccess = &Backend::OnEnd;
    attr.onerror = &Backend::OnEnd;
    constexpr double kLongestMs = 4.0e9; // the field is 32 bits of milliseconds
    attr.timeoutMSecs =
        t.timeout > 0
            ? static_cast<unsigned long>(std::min(std::ceil(t.timeout * 1000), kLongestMs))
            : 0;
    bool hasContentType = false;
    for (auto& [name, value] : t.headers) {
      hasContentType = hasContentType || SameHeaderName(name, "Content-Type");
      // The browser sends its own User-Agent and refuses to let a page set one.
      if (SameHeaderName(name, "User-Agent")) continue;
      headerPointers.push_back(name.c_str());
      headerPointers.push_back(value.c_str());
    }
    static const char kContentType[] = "Content-Type";
    static const char kOctets[] = "application/octet-stream";
    if (t.hasUpload && !hasContentType) {
      headerPointers.push_back(kContentType);
      headerPointers.push_back(kOctets);
    }
    headerPointers.push_back(nullptr);
    attr.requestHeaders = headerPointers.data();
    if (t.hasUpload || t.method == "POST") {
      attr.requestData = t.upload.data();
      attr.requestDataSize = t.upload.size();
    }
    link = new Link{this};
    attr.userData = link;
    startedAt = std::chrono::steady_clock::now();
    t.sent = true;
    multi->active.insert(this);
    emscripten_fetch_t* started = emscripten_fetch(&attr, t.url.c_str());
    // A request the browser cannot start may end (and be closed by OnEnd) before the call returns.
    if (t.done) return;
    fetch = started;
    if (!fetch) {
      Leave();
      delete link;
      link = nullptr;
      t.FailWithoutAnswer("The browser refused to start the request");
    }
  }

  void Release() {
    if (!fetch) return;
    // Still in flight: the XHR is stopped, so nothing writes into the fetch once it is freed.
    link->owner = nullptr;
    fruitmerge_abort_xhr(fetch->id);
    emscripten_fetch_close(fetch); // calls OnEnd once more, which sees no owner
    delete link;
    fetch = nullptr;
    link = nullptr;
    Leave();
  }
};

WebRequest::Transfer::Transfer() = default;
WebRequest::Transfer::~Transfer() { Release(); }

void WebRequest::Transfer::Start() {
  backend = std::make_unique<Backend>(*this);
  backend->Start();
}

void WebRequest::Transfer::Stop() { Release(); }

void WebRequest::Transfer::Release() {
  if (backend) backend->Release();
}

} // namespace platform

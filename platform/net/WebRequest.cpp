/*
 * Keeps the request side and the outcome of one web request, and leaves the network work to the
 * transfer's own Start, Stop and Release. Setters write into a heap-held Transfer until it is
 * marked sent, after which they throw. Send starts the transfer and returns an awaitable that
 * polls the done flag, and the getters read what the transfer wrote there. The request owns the
 * Transfer, while awaiting tasks hold only weak references to it.
 */
#include "platform/net/WebRequest.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "platform/net/WebTransfer.h"

namespace platform {

namespace {
std::string& SystemCaFolder() {
  static std::string folder;
  return folder;
}
} // namespace

// The size check comes first because std::equal reads as many characters of b as a has. The casts
// matter too: tolower is undefined for a negative char.
bool SameHeaderName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimHeaderText(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

const std::string& SystemCaFolderForTests() { return SystemCaFolder(); }

void WebRequest::Transfer::Abort() {
  // An unsent request stays usable and a finished one keeps its outcome. Stop comes before the
  // failure is recorded, so no late completion can overwrite it.
  if (!sent || done) return;
  Stop();
  FailWithoutAnswer("Request aborted");
}

void WebRequest::Transfer::FailWithoutAnswer(std::string why) {
  done = true;
  result = Result::ConnectionError;
  code = 0;
  error = std::move(why);
}

void WebRequest::Transfer::RequireNotSent() const {
  if (sent) throw std::runtime_error("A web request cannot be changed once it has been sent");
}

bool WebRequest::SendOperation::await_ready() const {
  auto t = transfer.lock();
  // A destroyed request counts as done, otherwise its task would wait forever.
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
// Only the pointer moves. The Transfer keeps its address, which its backend refers to, but the
// moved-from request has none and may only be destroyed or assigned to.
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
  // A line break would let a value begin another header, and a NUL would cut the text short where
  // it is passed on as a C string.
  auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  if (name.empty() || name.find(':') != std::string::npos ||
      std::any_of(name.begin(), name.end(), bad) || std::any_of(value.begin(), value.end(), bad))
    throw std::invalid_argument("Invalid HTTP header name or value for '" + name + "'");
  for (auto& h : t_->headers)
    if (SameHeaderName(h.first, name)) {
      h.second = value;
      return;
    }
  t_->headers.emplace_back(name, value);
}

std::string WebRequest::GetRequestHeader(std::string_view name) const {
  for (auto& h : t_->headers)
    if (SameHeaderName(h.first, name)) return h.second;
  return {};
}

const std::vector<WebRequest::Header>& WebRequest::requestHeaders() const { return t_->headers; }

void WebRequest::SetUploadData(std::string bytes) {
  t_->RequireNotSent();
  t_->upload = std::move(bytes);
  // Kept apart from the bytes so that an empty body still counts as one.
  t_->hasUpload = true;
}
bool WebRequest::hasUploadData() const { return t_->hasUpload; }
void WebRequest::SetDownloadBuffer(bool keep) {
  t_->RequireNotSent();
  t_->keepBody = keep;
}

void WebRequest::SetDownloadLimits(size_t keptBytes, size_t maxBytes) {
  t_->RequireNotSent();
  // With 10 kept and 100 allowed, a successful 50-byte answer leaves 10 bytes in text(), while a
  // 101-byte one fails.
  t_->keptLimit = keptBytes;
  t_->bodyLimit = maxBytes;
}

double WebRequest::timeoutSeconds() const { return t_->timeout; }
void WebRequest::setTimeoutSeconds(double seconds) {
  t_->RequireNotSent();
  // Written as a negation so that NaN is refused as well.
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
WebRequest::Result WebRequest::result() const { return t_->result; }
long WebRequest::responseCode() const { return t_->code; }
const std::string& WebRequest::error() const { return t_->error; }
const std::string& WebRequest::text() const { return t_->body; }

std::string WebRequest::GetResponseHeader(std::string_view name) const {
  // When a header arrives more than once, the first one wins.
  for (auto& h : t_->responseHeaders)
    if (SameHeaderName(h.first, name)) return h.second;
  return {};
}

} // namespace platform

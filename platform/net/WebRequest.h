#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Task.h"

namespace platform {

// One HTTP request, run by libcurl in the background and polled once a frame by the NetModule.
// Set it up, then `co_await request.Send()` from a task; the task goes on on the first frame on
// which the request is seen done. Destroying the request aborts the transfer and releases it.
// TLS peers are always verified; a CA file replaces the system's trust store for this request.
class WebRequest {
public:
  enum class Result { InProgress, Success, ConnectionError, ProtocolError };
  using Header = std::pair<std::string, std::string>;

  static constexpr double kDefaultTimeoutSeconds = 30;
  class Transfer;

  explicit WebRequest(std::string url, std::string method = "GET");
  ~WebRequest();
  WebRequest(WebRequest&&) noexcept;
  WebRequest& operator=(WebRequest&&) noexcept;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Awaitable result of Send(): ready once the request is done.
  struct SendOperation {
    std::weak_ptr<Transfer> transfer;
    bool await_ready() const;
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
  };

  const std::string& url() const;
  void setUrl(std::string url);
  const std::string& method() const;
  void setMethod(std::string method);

  // Sets a header; a name already set (compared without regard to case) gets the new value in
  // its old place, so headers go out in the order they were first set. Names and values with
  // line breaks are refused with std::invalid_argument.
  void SetRequestHeader(const std::string& name, const std::string& value);
  // The value set for `name`, or the empty string.
  std::string GetRequestHeader(std::string_view name) const;
  const std::vector<Header>& requestHeaders() const;

  // The raw body, sent exactly as given.
  void SetUploadData(std::string bytes);
  bool hasUploadData() const;
  // Whether the response body is kept (otherwise it is read and dropped).
  void SetDownloadBuffer(bool keep);
  // At most `keptBytes` of the body are kept (the rest is read and dropped), and a body of more
  // than `maxBytes` aborts the transfer as a connection error: an answer that never ends costs
  // neither memory nor the time-out. No limits unless set.
  void SetDownloadLimits(size_t keptBytes, size_t maxBytes);

  // Seconds the whole transfer may take before it fails; 0 for no limit.
  double timeoutSeconds() const;
  void setTimeoutSeconds(double seconds);
  // A PEM file of the certificates to trust, or empty for the system's. When set, it is the
  // only trust store: the system's certificates are not trusted for this request.
  const std::string& caFile() const;
  void setCaFile(std::string path);
  // Tests stand a folder of hashed certificates in for the system's store (added to libcurl's
  // built-in bundle, as the system's folder is); empty goes back to the built-in folder.
  static void SetSystemCaFolderForTests(std::string folder);

  // Starts the transfer on the running engine's NetModule; a request is sent at most once.
  SendOperation Send();
  // Sends the request as one the page may leave behind as it closes (fetch's keepalive): no
  // answer comes back, and the request is not done. False, sending nothing, where there is no
  // such request (the desktop, whose process can wait instead: WaitUntilDone) or when the body
  // is over what the browser takes for it.
  bool SendLeftBehind();
  static constexpr size_t kLargestLeftBehind = 64 * 1024;
  static bool CanSendLeftBehind();
  // Stops a running transfer; the request ends with a connection error "Request aborted".
  void Abort();

  bool isDone() const;
  // Moves the transfer on, on this thread, until it is done or `seconds` have passed; returns
  // whether it is done. For a process about to end, which has no more frames to wait. In the
  // browser nothing can be waited for: it only says whether the request is done.
  bool WaitUntilDone(double seconds);
  Result result() const;
  // The HTTP status, or 0 when no response arrived.
  long responseCode() const;
  // Empty on success; the status line for an HTTP error ("HTTP/1.1 404 Not Found"), libcurl's
  // account of a network error or a time-out.
  const std::string& error() const;
  // The response body (when a download buffer was set).
  const std::string& text() const;
  // The value of a response header, or the empty string.
  std::string GetResponseHeader(std::string_view name) const;

private:
  std::shared_ptr<Transfer> t_;
};

} // namespace platform

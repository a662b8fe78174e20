#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/WebRequest.h"

namespace platform {

// What one WebRequest holds: the request as set up and the answer as it came. WebRequest.cpp
// keeps all of it; only the transfer itself differs between builds, and one file defines it:
// CurlTransfer.cpp (libcurl, on the desktop) or web/FetchTransfer.cpp (the browser's fetch).
class WebRequest::Transfer {
public:
  // The request.
  std::string url;
  std::string method;
  std::vector<Header> headers;
  std::string upload;
  bool hasUpload = false;
  bool keepBody = false;
  size_t keptLimit = SIZE_MAX;
  size_t bodyLimit = SIZE_MAX;
  double timeout = kDefaultTimeoutSeconds;
  std::string caFile;

  // The answer.
  bool sent = false;
  bool done = false;
  Result result = Result::InProgress;
  long code = 0;
  std::string error;
  std::string body;
  std::vector<Header> responseHeaders;

  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Starts the transfer on the running engine's NetModule and sets `sent`; a transfer that cannot
  // start at all ends at once with a connection error. Throws on a fault of the set-up, after
  // which Release() frees what was taken.
  void Start();
  // Stops a running transfer: nothing of it arrives afterwards.
  void Stop();
  // Frees whatever the transfer holds.
  void Release();

  void Abort();
  void RequireNotSent() const;

  // Ends the transfer with no answer.
  void FailWithoutAnswer(std::string why);

  // The state of the transfer itself, defined by the transfer's file.
  struct Backend;
  std::unique_ptr<Backend> backend;
};

// Header names compare without regard to case.
bool SameHeaderName(std::string_view a, std::string_view b);
// A header's name or value without the blanks and line ends around it.
std::string_view TrimHeaderText(std::string_view s);
// The folder of certificates tests stand in for the system's, or empty (libcurl's own).
const std::string& SystemCaFolderForTests();

} // namespace platform

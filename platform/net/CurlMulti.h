#pragma once

#include <functional>
#include <unordered_map>

typedef void CURL;
typedef void CURLM;

namespace platform {

struct CurlApi;

// The libcurl multi handle that runs every transfer of the process side by side. Perform never
// waits: it moves each transfer as far as its sockets allow and reports those that ended.
class CurlMulti {
public:
  using Done = std::function<void(int curlCode)>;

  CurlMulti();
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  void Add(CURL* easy, Done done);
  // Takes a transfer out, finished or not; its callback will not run.
  void Remove(CURL* easy);
  void Perform();
  size_t activeCount() const { return active_.size(); }

private:
  const CurlApi* curl_ = nullptr;
  CURLM* multi_ = nullptr; // made with the first transfer
  std::unordered_map<CURL*, Done> active_;
};

} // namespace platform

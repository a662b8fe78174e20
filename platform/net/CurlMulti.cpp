#include "platform/net/CurlMulti.h"

#include <curl/curl.h>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {
std::once_flag g_curlInit;
}

CurlMulti::CurlMulti() {
  std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("libcurl could not create a multi handle");
}

CurlMulti::~CurlMulti() {
  for (auto& [easy, done] : active_) curl_multi_remove_handle(multi_, easy);
  curl_multi_cleanup(multi_);
}

void CurlMulti::Add(CURL* easy, Done done) {
  CURLMcode rc = curl_multi_add_handle(multi_, easy);
  if (rc != CURLM_OK)
    throw std::runtime_error(std::string("libcurl refused a transfer: ") + curl_multi_strerror(rc));
  active_[easy] = std::move(done);
}

void CurlMulti::Remove(CURL* easy) {
  auto it = active_.find(easy);
  if (it == active_.end()) return;
  curl_multi_remove_handle(multi_, easy);
  active_.erase(it);
}

void CurlMulti::Perform() {
  if (active_.empty()) return;
  int running = 0;
  curl_multi_perform(multi_, &running);
  // Collect first: a completion callback may add or remove other transfers.
  std::vector<std::pair<CURL*, CURLcode>> ended;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
    if (msg->msg == CURLMSG_DONE) ended.emplace_back(msg->easy_handle, msg->data.result);
  for (auto& [easy, code] : ended) {
    auto it = active_.find(easy);
    if (it == active_.end()) continue;
    Done done = std::move(it->second);
    curl_multi_remove_handle(multi_, easy);
    active_.erase(it);
    done(static_cast<int>(code));
  }
}

} // namespace platform

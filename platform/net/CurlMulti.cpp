/*
 * Runs transfers side by side on one libcurl multi handle, which Add makes along with the first of
 * them. Add files an easy handle in active_ with its callback, Perform moves the transfers on and
 * passes each ended one its result code, and Remove drops one silently. Easy handles are detached
 * here but not freed; that stays with the caller.
 */
#include "platform/net/CurlMulti.h"

#include <stdexcept>
#include <vector>

#include "platform/net/CurlLibrary.h"

namespace platform {

// libcurl is opened by the first transfer, not with the engine.
CurlMulti::CurlMulti() = default;

CurlMulti::~CurlMulti() {
  if (!multi_) return;
  for (auto& [easy, done] : active_) curl_->multi_remove_handle(multi_, easy);
  curl_->multi_cleanup(multi_);
}

void CurlMulti::Add(CURL* easy, Done done) {
  if (!multi_) {
    const CurlApi* curl = CurlLibrary::Get();
    if (!curl) throw std::runtime_error(CurlLibrary::error());
    multi_ = curl->multi_init();
    if (!multi_) throw std::runtime_error("libcurl could not create a multi handle");
    curl_ = curl;
  }
  // The entry is made only once libcurl has accepted the handle, so a refused transfer leaves
  // nothing in active_.
  CURLMcode rc = curl_->multi_add_handle(multi_, easy);
  if (rc != CURLM_OK)
    throw std::runtime_error(std::string("libcurl refused a transfer: ") +
                             curl_->multi_strerror(rc));
  active_[easy] = std::move(done);
}

void CurlMulti::Remove(CURL* easy) {
  auto it = active_.find(easy);
  if (it == active_.end()) return;
  curl_->multi_remove_handle(multi_, easy);
  active_.erase(it);
}

void CurlMulti::Perform() {
  if (active_.empty()) return;
  int running = 0;
  curl_->multi_perform(multi_, &running);
  // Collect first: a completion callback may add or remove other transfers.
  std::vector<std::pair<CURL*, CURLcode>> ended;
  int left = 0;
  while (CURLMsg* msg = curl_->multi_info_read(multi_, &left))
    if (msg->msg == CURLMSG_DONE) ended.emplace_back(msg->easy_handle, msg->data.result);
  for (auto& [easy, code] : ended) {
    auto it = active_.find(easy);
    // An earlier callback of this loop may have removed this transfer; its pointer then serves
    // only as a lookup key.
    if (it == active_.end()) continue;
    // The callback is moved out and the entry erased before it runs, so it may change active_
    // freely.
    Done done = std::move(it->second);
    curl_->multi_remove_handle(multi_, easy);
    active_.erase(it);
    done(static_cast<int>(code));
  }
}

} // namespace platform

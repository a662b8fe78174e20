#include "Tulvex/GameEvent/Delivery/BatchDelivery.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"

namespace tulvex {

BatchDelivery::BatchDelivery(EventOutbox& outbox, std::function<double()> realNow,
                             std::function<std::chrono::system_clock::time_point()> utcNow,
                             uint32_t seed)
    : _outbox(outbox), _realNow(std::move(realNow)), _utcNow(std::move(utcNow)),
      _retryPolicy(seed) {}

bool BatchDelivery::TakeBatch(bool logBatch) {
  std::vector<std::string> tooLarge;
  const bool any = _outbox.TakeBatch(tooLarge);
  for (const std::string& type : tooLarge)
    platform::Log::Warning("[GameEventSender] an event \"" + type +
                           "\" is too large for any batch (its JSON is over " +
                           std::to_string(EventOutbox::MaxBatchBytes / 1024) + " KiB); dropped");
  if (!any) return false;
  // Cut by the batch limits: the rest goes in the next post, with no debounce.
  _sendAtOnce = _outbox.WaitingCount() > 0;
  if (logBatch)
    platform::Log::Info("[GameEventSender] send batch of: " +
                        std::to_string(_outbox.unanswered().events.size()) + " events.");
  return true;
}

BatchDelivery::Next BatchDelivery::Settle(const Query::Result* result) {
  const size_t count = _outbox.unanswered().events.size();
  const long status = result ? result->ResponseCode : 0;
  const bool transferFailed = !result || (!result->IsSuccess && status < 400);
  const std::string reason =
      RetryPolicy::Reason(status, result && result->ErrorString ? *result->ErrorString : "");
  switch (RetryPolicy::Classify(status, transferFailed)) {
  case RetryPolicy::Outcome::Delivered:
    OnDelivered();
    return Next::SendOn;
  case RetryPolicy::Outcome::Refused:
    // The server will refuse this batch every time: keeping it would block reporting for ever.
    platform::Log::Warning("[GameEventSender] the endpoint refused a batch of " +
                           std::to_string(count) + " events (" + reason + "); dropped");
    break;
  case RetryPolicy::Outcome::TooLarge:
    if (_outbox.Split()) return Next::SendOn;
    platform::Log::Warning("[GameEventSender] the endpoint refused an event \"" +
                           std::string(_outbox.unanswered().events.front().EventType()) +
                           "\" as too large (" + reason + "); dropped");
    break;
  case RetryPolicy::Outcome::Retry:
    OnFailedPost(result);
    return Next::Retry;
  }
  _outbox.Settle();
  _retryPolicy.OnSettled();
  _retryNotBefore = 0;
  return Next::SendOn;
}

void BatchDelivery::OnDelivered() {
  const size_t count = _outbox.unanswered().events.size();
  _outbox.Delivered();
  if (_failedPostsSinceDelivery > 0)
    platform::Log::Info("[GameEventSender] delivered " + std::to_string(count) + " events after " +
                        std::to_string(_failedPostsSinceDelivery) + " failed posts");
  _failedPostsSinceDelivery = 0;
  _retryPolicy.OnSettled();
  _retryNotBefore = 0;
  LogDrops(true);
}

void BatchDelivery::OnFailedPost(const Query::Result* result) {
  const long status = result ? result->ResponseCode : 0;
  const std::string reason =
      RetryPolicy::Reason(status, result && result->ErrorString ? *result->ErrorString : "");
  const double delay =
      _retryPolicy.OnFailure(result ? result->RetryAfter : std::string(), _utcNow());
  _retryNotBefore = _realNow() + delay;
  // One line when delivery starts failing; the retries after it are quiet, and the delivery
  // that ends the run of failures says so. An information, not a warning: an endpoint out of
  // reach is the everyday state of a player's machine, and the events wait for it.
  if (_failedPostsSinceDelivery++ == 0)
    platform::Log::Info("[GameEventSender] delivery is failing: a batch of " +
                        std::to_string(_outbox.unanswered().events.size()) +
                        " events was not delivered (" + reason +
                        "); kept, and retried quietly with a back-off (next in " +
                        std::to_string(static_cast<int>(std::ceil(delay))) + " s)");
  // The batch stays as it is, at the head of the file, for the retry. What waits behind it now
  // waits because it cannot be sent: the cap holds.
  TrimToCap();
}

void BatchDelivery::TrimToCap() {
  _droppedByCap += _outbox.TrimToCap(); // logged at the end of the frame, for all its drops
}

void BatchDelivery::LogDrops(bool force) {
  if (_droppedByCap == 0) return;
  const double now = _realNow();
  if (!force && now < _nextDropLog) return;
  platform::Log::Warning("[GameEventSender] " + std::to_string(_droppedByCap) +
                         " of the oldest waiting events dropped: while events cannot be sent, "
                         "at most " +
                         std::to_string(_outbox.cap()) + " wait");
  _droppedByCap = 0;
  _nextDropLog = now + 60;
}

} // namespace tulvex

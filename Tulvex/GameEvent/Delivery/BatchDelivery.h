#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>

#include "Tulvex/GameEvent/Delivery/EventOutbox.h"
#include "Tulvex/GameEvent/Delivery/Query.h"
#include "Tulvex/GameEvent/Delivery/RetryPolicy.h"

namespace tulvex {

// When batches leave the outbox and what an answer does to them: takes the next batch, settles
// the unanswered one by its answer (delivered, refused, split, or kept for a retry after the
// back-off), and holds the cap while events cannot leave, with the log lines of all that. The
// posts themselves are the caller's (Query, on its tasks). No engine and no network: the clocks
// are given, so tests drive it with answers they make up.
class BatchDelivery {
public:
  // What the caller does after an answer.
  enum class Next {
    SendOn, // the batch left the list (or was split): what waits may go now
    Retry,  // the batch stays at the head of the list: it goes again at retryNotBefore()
  };

  // `realNow`: real seconds since start-up; `utcNow`: the wall clock, for "Retry-After" dates.
  BatchDelivery(EventOutbox& outbox, std::function<double()> realNow,
                std::function<std::chrono::system_clock::time_point()> utcNow,
                uint32_t seed = std::random_device{}());

  // Makes the next batch from the head of the waiting events; an event too large for any batch
  // is dropped and said. False when nothing waits. `logBatch` says the batch's size in the log.
  bool TakeBatch(bool logBatch);
  // The answer to the unanswered batch; none when the post ended without one.
  Next Settle(const Query::Result* result);

  // Drops the oldest waiting events beyond the outbox's cap; they are said by LogDrops.
  void TrimToCap();
  // One line for the drops since the last; drops after it are counted together and said at
  // most once a minute, unless `force`.
  void LogDrops(bool force);

  // Posts have failed since the last settled batch: what waits cannot leave.
  bool failing() const { return _failedPostsSinceDelivery > 0; }
  // The last batch was cut by its limits: the rest goes without waiting for more events.
  bool sendAtOnce() const { return _sendAtOnce; }
  // No post before this, in real seconds since start-up.
  double retryNotBefore() const { return _retryNotBefore; }

private:
  void OnDelivered();
  void OnFailedPost(const Query::Result* result);

  EventOutbox& _outbox;
  std::function<double()> _realNow;
  std::function<std::chrono::system_clock::time_point()> _utcNow;
  RetryPolicy _retryPolicy;
  double _retryNotBefore = 0; // real seconds since start-up
  int _failedPostsSinceDelivery = 0;
  bool _sendAtOnce = false;
  size_t _droppedByCap = 0; // not yet logged
  double _nextDropLog = 0;  // real seconds
};

} // namespace tulvex

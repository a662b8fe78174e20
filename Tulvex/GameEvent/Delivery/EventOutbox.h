#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"

namespace tulvex {

// The events that wait to be delivered, in the order they were accepted, and the batch posted
// last until an answer settles it. The batch is the head of the list, so the list is always the
// order of the event file: the batch, then the events waiting, oldest first. Every change is
// also written as journal records (EventJournal) that the caller takes and appends to the
// event file's journal. No I/O, no engine: tests drive it directly.
class EventOutbox {
public:
  // The most events and body bytes one post carries.
  static constexpr size_t MaxBatchEvents = 500;
  static constexpr size_t MaxBatchBytes = 512 * 1024;

  struct Batch {
    std::vector<Event> events;
    std::string body;
    std::string key; // the "Idempotency-Key" header: a digest of the body, quoted
  };

  // `cap`: the most events that wait behind the batch while they cannot be sent.
  explicit EventOutbox(size_t cap);

  // Batches of at most `bytes` (and MaxBatchBytes) from now on, also once a 413 split grows
  // back: a page keeps every batch within what a request left behind as it closes may carry.
  void SetLargestBatchBytes(size_t bytes);

  // What the event file held; its first `unanswered` events are a batch posted by an earlier
  // run and not answered: it goes again first, with the same body and key. No journal record.
  void Restore(std::vector<Event> events, size_t unanswered);
  // Events that are older than every one waiting (read late from the event file): they go
  // behind the batch in flight, before the others. No journal record: the caller folds.
  void PutOlder(std::vector<Event> events);

  void Add(Event event);
  // Drops the oldest waiting events beyond the cap; returns how many went.
  size_t TrimToCap();

  bool Empty() const { return _waiting.empty() && _batch.events.empty(); }
  size_t WaitingCount() const { return _waiting.size(); }
  size_t Count() const { return _waiting.size() + _batch.events.size(); }
  bool HasUnanswered() const { return !_batch.events.empty(); }
  // A whole batch waits: no reason to wait for more events.
  bool FullBatchWaiting() const;

  // Makes the next batch from the head of the waiting events: as many as fit the limits, at
  // least one. An event whose JSON alone is over the byte limit can never be posted: it is
  // dropped and its type added to `tooLarge`. False when nothing waits.
  bool TakeBatch(std::vector<std::string>& tooLarge);
  const Batch& unanswered() const { return _batch; }
  // The batch was delivered or refused: it leaves the list.
  void Settle();
  // A 413 answer: the batch goes back to the head of the list, and batches from now on are at
  // most half its size, in events and in bytes, so it goes again in (at least) two posts.
  // False, with nothing changed, for a batch of one event, which cannot be split.
  bool Split();
  // The batch was delivered: it leaves the list, and once DeliveriesBeforeGrowing posts in a row
  // have been delivered since the last split, the limits double with each one, back to the
  // usual: a server that refused a large batch once is not held to small ones for the run.
  void Delivered();
  static constexpr int DeliveriesBeforeGrowing = 4;
  size_t maxBatchEvents() const { return _maxEvents; }
  // The most events that wait behind the batch while they cannot be sent.
  size_t cap() const { return _cap; }

  // The batch, then the waiting events: what the event file holds.
  std::vector<Event> Snapshot() const;

  // Journal records of the changes since the last call.
  std::string TakeJournal();
  void DropJournal() { _journal.clear(); }
  size_t JournalSize() const { return _journal.size(); }

private:
  void SetBatch(std::vector<Event> events, std::string body);

  size_t _cap;
  size_t _maxEvents = MaxBatchEvents;
  size_t _maxBytes = MaxBatchBytes;
  size_t _largestBytes = MaxBatchBytes;
  int _deliveredSinceSplit = 0;
  Batch _batch;
  std::deque<Event> _waiting;
  size_t _waitingBytes = 0; // the JSON size hints of the waiting events
  std::string _journal;
};

} // namespace tulvex

/*
 * Keeps one ordered event list in two parts, the posted batch in `_batch` and the rest in
 * `_waiting`, and moves events between them. Add feeds the tail, TakeBatch cuts a batch from the
 * head and builds its body, and Settle, Delivered or Split ends that batch before another can be
 * made. These steps record their changes in `_journal`, where positions count from the head of the
 * batch. `_waitingBytes` must follow every change to `_waiting`.
 */
#include "Tulvex/GameEvent/Delivery/EventOutbox.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Tulvex/GameEvent/Storage/EventJournal.h"
#include "platform/storage/Sha256.h"

namespace tulvex {
namespace {

constexpr size_t kBatchFrame = 13; // {"events":[ and ]}

} // namespace

EventOutbox::EventOutbox(size_t cap) : _cap(cap) {}

void EventOutbox::SetLargestBatchBytes(size_t bytes) {
  // At least one byte stays above the frame, so the doubling in Delivered never starts from zero.
  _largestBytes = std::clamp(bytes, kBatchFrame + 1, MaxBatchBytes);
  _maxBytes = std::min(_maxBytes, _largestBytes);
}

void EventOutbox::Restore(std::vector<Event> events, size_t unanswered) {
  _waiting.clear();
  _waitingBytes = 0;
  _batch = {};
  // A count beyond the list would run the iterators below past its end.
  unanswered = std::min(unanswered, events.size());
  std::vector<Event> batch(
      std::make_move_iterator(events.begin()),
      std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(unanswered)));
  for (size_t i = unanswered; i < events.size(); ++i) {
    _waitingBytes += events[i].JsonSizeHint();
    _waiting.push_back(std::move(events[i]));
  }
  if (!batch.empty()) {
    // This must give the same bytes as the body TakeBatch builds, or the restored batch gets
    // another key.
    std::string body = Event::ToJson(batch);
    SetBatch(std::move(batch), std::move(body));
  }
}

void EventOutbox::PutOlder(std::vector<Event> events) {
  for (auto& e : events) _waitingBytes += e.JsonSizeHint();
  _waiting.insert(_waiting.begin(), std::make_move_iterator(events.begin()),
                  std::make_move_iterator(events.end()));
}

void EventOutbox::Add(Event event) {
  // The record is written first, because the event is moved away below.
  EventJournal::AppendEvent(_journal, event);
  _waitingBytes += event.JsonSizeHint();
  _waiting.push_back(std::move(event));
}

size_t EventOutbox::TrimToCap() {
  if (_waiting.size() <= _cap) return 0;
  const size_t drop = _waiting.size() - _cap;
  for (size_t i = 0; i < drop; ++i) _waitingBytes -= _waiting[i].JsonSizeHint();
  _waiting.erase(_waiting.begin(), _waiting.begin() + static_cast<std::ptrdiff_t>(drop));
  // The waiting events follow the batch in the file, so its size is the position: with 3 in the
  // batch, a cap of 100 and 105 waiting, 5 go from position 3.
  EventJournal::AppendRemoval(_journal, _batch.events.size(), drop);
  return drop;
}

bool EventOutbox::FullBatchWaiting() const {
  // An estimate from size hints, without the commas; TakeBatch measures the real JSON.
  return _waiting.size() >= _maxEvents || _waitingBytes + kBatchFrame >= _maxBytes;
}

bool EventOutbox::TakeBatch(std::vector<std::string>& tooLarge) {
  if (HasUnanswered()) return true;
  std::string body = "{\"events\":[";
  size_t count = 0;
  while (count < _waiting.size() && count < _maxEvents) {
    const size_t before = body.size();
    if (count) body += ',';
    Event::ToJson(_waiting[count], body);
    // The 2 bytes are the closing "]}" still to come.
    const size_t total = body.size() + 2;
    if (total <= _maxBytes) {
      ++count;
      continue;
    }
    if (count) { // the batch is full; this one starts the next
      body.resize(before);
      break;
    }
    if (total > MaxBatchBytes) { // alone over the limit: no post can carry it
      body.resize(before);
      tooLarge.emplace_back(_waiting.front().EventType());
      _waitingBytes -= _waiting.front().JsonSizeHint();
      _waiting.pop_front();
      // Position 0 is right because no batch stands in front here.
      EventJournal::AppendRemoval(_journal, 0, 1);
      continue;
    }
    // Over a limit lowered by a 413 but within the usual one: it goes alone, and its answer
    // says whether the server takes it.
    ++count;
    break;
  }
  if (count == 0) return false;
  body += "]}";
  std::vector<Event> events(
      std::make_move_iterator(_waiting.begin()),
      std::make_move_iterator(_waiting.begin() + static_cast<std::ptrdiff_t>(count)));
  // Sizes come from `events`, since the entries left in `_waiting` are moved from.
  for (const Event& e : events) _waitingBytes -= e.JsonSizeHint();
  _waiting.erase(_waiting.begin(), _waiting.begin() + static_cast<std::ptrdiff_t>(count));
  SetBatch(std::move(events), std::move(body));
  EventJournal::AppendUnanswered(_journal, count);
  return true;
}

void EventOutbox::SetBatch(std::vector<Event> events, std::string body) {
  _batch.events = std::move(events);
  _batch.body = std::move(body);
  // Named by its content: the same batch has the same key in every run, with nothing to store.
  _batch.key = "\"" + platform::Sha256::Hex(_batch.body) + "\"";
}

void EventOutbox::Settle() {
  if (_batch.events.empty()) return;
  EventJournal::AppendRemoval(_journal, 0, _batch.events.size());
  _batch = {};
}

void EventOutbox::Delivered() {
  Settle();
  if (_maxEvents == MaxBatchEvents && _maxBytes == _largestBytes) return;
  // The count is not reset on growth: from 50 events the fourth delivery gives 100, the next ones
  // 200, 400 and 500.
  if (++_deliveredSinceSplit < DeliveriesBeforeGrowing) return;
  _maxEvents = std::min(MaxBatchEvents, _maxEvents * 2);
  // Only the part beyond the frame doubles, undoing the halving in Split.
  _maxBytes = std::min(_largestBytes, (_maxBytes - kBatchFrame) * 2 + kBatchFrame);
}

bool EventOutbox::Split() {
  _deliveredSinceSplit = 0;
  const size_t count = _batch.events.size();
  if (count < 2) return false;
  // An odd batch rounds down: 5 events give a limit of 2, so they need at least three posts.
  _maxEvents = std::max<size_t>(1, std::min(_maxEvents, count / 2));
  // Half the body, with room for the frame that each half carries in full.
  _maxBytes = std::min(_maxBytes, _batch.body.size() / 2 + kBatchFrame);
  for (auto& e : _batch.events) _waitingBytes += e.JsonSizeHint();
  _waiting.insert(_waiting.begin(), std::make_move_iterator(_batch.events.begin()),
                  std::make_move_iterator(_batch.events.end()));
  _batch = {};
  // The events keep their places in the file; only the unanswered mark goes.
  EventJournal::AppendUnanswered(_journal, 0);
  return true;
}

std::vector<Event> EventOutbox::Snapshot() const {
  std::vector<Event> all;
  all.reserve(Count());
  all.insert(all.end(), _batch.events.begin(), _batch.events.end());
  all.insert(all.end(), _waiting.begin(), _waiting.end());
  return all;
}

std::string EventOutbox::TakeJournal() { return std::exchange(_journal, {}); }

} // namespace tulvex

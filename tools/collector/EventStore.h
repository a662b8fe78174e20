#pragma once

#include "tools/collector/EventBatch.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace collector {

// What the request's headers said about the app that sent a batch. The app key is kept as its
// masked tail only (AppKeyMask::Tail).
struct BatchHeaders {
  std::string appVersion;
  std::string deviceType;
  std::string userAgent;
  std::string appKeyTail;
};

// The SQLite file of received events: table "events", one row per event. Safe to use from the
// server's worker threads; each batch is written in one transaction, so it is stored whole or
// not at all.
class EventStore {
public:
  // Opens or creates the file and the table; throws std::runtime_error when it cannot.
  explicit EventStore(const std::string& path);
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // Stores the events with the same receive time (ISO 8601, UTC, milliseconds); throws
  // std::runtime_error and stores none on a database error. A batch with an idempotency key
  // that an earlier batch had is not stored again: the result is false then. The key and the
  // events are written in one transaction, so a batch sent twice at once is stored once.
  // The headers become a row of "batch_headers" in the same transaction.
  bool Insert(const std::vector<ReceivedEvent>& events, const std::string& receivedAt,
              const std::optional<std::string>& idempotencyKey = std::nullopt,
              const BatchHeaders& headers = {});
  // Rows in the table, from earlier runs included.
  std::int64_t RowCount();

private:
  void Execute(const char* sql);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

} // namespace collector

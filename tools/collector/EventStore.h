#pragma once

#include "tools/collector/EventBatch.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace collector {

class SqlDatabase;

// What the request's headers said about the app that sent a batch. The app key is kept as its
// masked tail only (AppKeyMask::Tail).
struct BatchHeaders {
  std::string appVersion;
  std::string deviceType;
  std::string userAgent;
  std::string appKeyTail;
};

// The received events: table "events", one row per event, in a SQLite file or a PostgreSQL
// database. Safe to use from the server's worker threads; each batch is written in one
// transaction, so it is stored whole or not at all. The collector creates the tables and
// brings an older layout up to date itself; "schema_version" says which layout a database has.
class EventStore {
public:
  // Opens or creates the file, or connects to the database (where is "postgresql://..."), and
  // migrates its tables. connections: how many batches PostgreSQL may be storing at once.
  // Throws std::runtime_error when it cannot (StoreUnavailable when PostgreSQL does not answer).
  explicit EventStore(const std::string& where, int connections = 1);
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // Stores the events with the same receive time (ISO 8601, UTC, milliseconds); throws and
  // stores none on a database error, StoreUnavailable when the database is away or busy. A
  // batch with an idempotency key that an earlier batch had is not stored again: the result is
  // false then. The key is a unique column written in the batch's transaction, so a batch sent
  // twice at once, to one collector or to two sharing a database, is stored once. The headers
  // become a row of "batch_headers" in the same transaction.
  bool Insert(const std::vector<ReceivedEvent>& events, const std::string& receivedAt,
              const std::optional<std::string>& idempotencyKey = std::nullopt,
              const BatchHeaders& headers = {});
  // Rows in the table, from earlier runs included.
  std::int64_t RowCount();

  // The layout this collector writes; a database with a newer one is refused.
  static constexpr int kSchemaVersion = 2;

private:
  class Lease;
  void Migrate(SqlDatabase& db);

  std::string where_;
  std::size_t most_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<SqlDatabase>> idle_;
  std::size_t open_ = 0;
};

} // namespace collector

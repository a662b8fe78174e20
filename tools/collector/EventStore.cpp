/*
 * Opens a SQLite file, creates its tables and indexes where they are absent, and writes received
 * batches into them. Insert turns a batch into a key row, event rows and a header row within a
 * single transaction, and RowCount counts the event rows of all runs. Both hold the same mutex,
 * because they share one connection, and the open transaction, change count and last row id belong
 * to that connection. A SQLite error leaves as std::runtime_error with SQLite's message in it.
 */
#include "tools/collector/EventStore.h"

#include <sqlite3.h>

#include <stdexcept>

namespace collector {

namespace {

// SQLite keeps the message of the latest failed call on the connection, so this has to run before
// another call on db replaces it.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

// Finalizes the statement on every way out.
class Statement {
public:
  // When preparing fails, SQLite leaves stmt_ null, so nothing leaks although the destructor does
  // not run after a throwing constructor.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      Fail(db, "cannot prepare statement");
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so text may go away
// before the statement is stepped. An empty string is stored as empty text, not as NULL.
void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

} // namespace

EventStore::EventStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open can still leave a handle that has to be closed. The message is copied first,
    // as it belongs to that handle.
    const std::string message =
        "cannot open " + path + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(message);
  }
  try {
    // Another process may read the file while batches come in.
    sqlite3_busy_timeout(db_, 5000);
    // The busy timeout is already set here, so this and the later statements wait up to 5 seconds
    // for a lock before they fail. In WAL mode, readers can go on while a batch is being written.
    Execute("PRAGMA journal_mode=WAL");
    Execute("CREATE TABLE IF NOT EXISTS events ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "received_at TEXT NOT NULL,"
            "event_type TEXT NOT NULL,"
            "installation_id TEXT,"
            "local_ts_millis INTEGER,"
            "online INTEGER,"
            "value TEXT NOT NULL,"
            "raw TEXT NOT NULL)");
    // Insert relies on this primary key to recognise a repeated batch.
    Execute("CREATE TABLE IF NOT EXISTS batches ("
            "idempotency_key TEXT PRIMARY KEY,"
            "received_at TEXT NOT NULL,"
            "events INTEGER NOT NULL)");
    // One row per stored batch: the dashboard lists the latest with their app's headers. The
    // batch's events are the rows first_event_id .. first_event_id + events - 1.
    Execute("CREATE TABLE IF NOT EXISTS batch_headers ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "received_at TEXT NOT NULL,"
            "events INTEGER NOT NULL,"
            "first_event_id INTEGER,"
            "app_version TEXT,"
            "device_type TEXT,"
            "user_agent TEXT,"
            "app_key_tail TEXT)");
    // The dashboard's filters and its chart's time window.
    Execute("CREATE INDEX IF NOT EXISTS events_by_type ON events (event_type)");
    Execute("CREATE INDEX IF NOT EXISTS events_by_installation ON events (installation_id)");
    Execute("CREATE INDEX IF NOT EXISTS events_by_received_at ON events (received_at)");
  } catch (...) {
    // The destructor does not run when the constructor throws, so the connection is closed here.
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

EventStore::~EventStore() { sqlite3_close(db_); }

void EventStore::Execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // SQLite allocates the error text, so it is copied into the message before it is freed.
    const std::string message = std::string(sql) + ": " + (error != nullptr ? error : "failed");
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

bool EventStore::Insert(const std::vector<ReceivedEvent>& events, const std::string& receivedAt,
                        const std::optional<std::string>& idempotencyKey,
                        const BatchHeaders& headers) {
  std::lock_guard lock(mutex_);
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not halfway
  // through the batch. It stands outside the try block because there is nothing to roll back if it
  // fails.
  Execute("BEGIN IMMEDIATE");
  try {
    if (idempotencyKey) {
      Statement remember(db_, "INSERT OR IGNORE INTO batches (idempotency_key, received_at, "
                              "events) VALUES (?, ?, ?)");
      BindText(remember.get(), 1, *idempotencyKey);
      BindText(remember.get(), 2, receivedAt);
      sqlite3_bind_int64(remember.get(), 3, static_cast<sqlite3_int64>(events.size()));
      if (sqlite3_step(remember.get()) != SQLITE_DONE) {
        Fail(db_, "cannot store the batch key");
      }
      // OR IGNORE lets a known key finish without an error but with 0 changed rows. That marks a
      // repeat, and the transaction ends before any event is written.
      if (sqlite3_changes(db_) == 0) {
        Execute("COMMIT");
        return false;
      }
    }
    Statement insert(db_, "INSERT INTO events (received_at, event_type, installation_id, "
                          "local_ts_millis, online, value, raw) VALUES (?, ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* stmt = insert.get();
    sqlite3_int64 firstId = 0;
    for (const auto& event : events) {
      // A stepped statement must be reset before it is bound again. Clearing sets every parameter
      // to NULL: without it, an event with no installationId would get the id of the event before
      // it.
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      BindText(stmt, 1, receivedAt);
      BindText(stmt, 2, event.eventType);
      if (event.installationId) {
        BindText(stmt, 3, *event.installationId);
      }
      if (event.localTsMillis) {
        sqlite3_bind_int64(stmt, 4, *event.localTsMillis);
      }
      if (event.online) {
        sqlite3_bind_int(stmt, 5, *event.online ? 1 : 0);
      }
      BindText(stmt, 6, event.value);
      BindText(stmt, 7, event.raw);
      if (sqlite3_step(stmt) != SQLITE_DONE) {
        Fail(db_, "cannot store event");
      }
      // Row ids start at 1, so 0 means that no event is stored yet. For three events stored as
      // rows 41, 42 and 43, firstId stays 41.
      if (firstId == 0) {
        firstId = sqlite3_last_insert_rowid(db_);
      }
    }
    Statement header(db_, "INSERT INTO batch_headers (received_at, events, first_event_id, "
                          "app_version, device_type, user_agent, app_key_tail) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
    BindText(header.get(), 1, receivedAt);
    sqlite3_bind_int64(header.get(), 2, static_cast<sqlite3_int64>(events.size()));
    // An empty batch has no first row, and its first_event_id stays NULL.
    if (firstId != 0) {
      sqlite3_bind_int64(header.get(), 3, firstId);
    }
    BindText(header.get(), 4, headers.appVersion);
    BindText(header.get(), 5, headers.deviceType);
    BindText(header.get(), 6, headers.userAgent);
    BindText(header.get(), 7, headers.appKeyTail);
    if (sqlite3_step(header.get()) != SQLITE_DONE) {
      Fail(db_, "cannot store the batch headers");
    }
    Execute("COMMIT");
  } catch (...) {
    // Undoes the key row as well, so the same batch can be sent again under its key. The result is
    // ignored to let the original exception go on to the caller.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return true;
}

std::int64_t EventStore::RowCount() {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM events");
  // COUNT(*) yields one row even for an empty table, so anything but SQLITE_ROW is an error.
  if (sqlite3_step(count.get()) != SQLITE_ROW) {
    Fail(db_, "cannot count events");
  }
  return sqlite3_column_int64(count.get(), 0);
}

} // namespace collector

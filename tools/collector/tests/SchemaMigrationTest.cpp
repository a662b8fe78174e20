/*
 * Builds a SQLite file with an older table layout by hand, opens it through EventStore and checks
 * the result with plain SQL. The store must add the version row, give each old event its batch and
 * keep accepting keyed batches. A second opening must change nothing, and a file marked with a
 * higher version must be refused.
 */
#include "tools/collector/EventStore.h"

#include "CollectorTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace collector {
namespace {

using testing::TempFolder;

std::string Scalar(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  std::string value = "<none>";
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
  }
  sqlite3_finalize(stmt);
  return value;
}

// A file of the collectors from before the version table: its batches' events found by the
// run of ids from each batch's first; the collector names each event's batch once.
TEST(SchemaMigrationTest, AnOlderFileIsBroughtUpToDateAndKeepsItsEvents) {
  TempFolder folder;
  const std::string path = folder.File("old.db");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The first header covers two events from id 1, so ids 1 and 2; the second covers one event, id
  // 3.
  sqlite3_exec(db,
               "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at TEXT NOT "
               "NULL, event_type TEXT NOT NULL, installation_id TEXT, local_ts_millis INTEGER, "
               "online INTEGER, value TEXT NOT NULL, raw TEXT NOT NULL);"
               "CREATE TABLE batches (idempotency_key TEXT PRIMARY KEY, received_at TEXT NOT NULL, "
               "events INTEGER NOT NULL);"
               "CREATE TABLE batch_headers (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at TEXT "
               "NOT NULL, events INTEGER NOT NULL, first_event_id INTEGER, app_version TEXT, "
               "device_type TEXT, user_agent TEXT, app_key_tail TEXT);"
               "INSERT INTO events (received_at, event_type, value, raw) VALUES "
               "('t1', 'a', '', '{}'), ('t1', 'b', '', '{}'), ('t2', 'c', '', '{}');"
               "INSERT INTO batch_headers (received_at, events, first_event_id) VALUES "
               "('t1', 2, 1), ('t2', 1, 3);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);

  {
    // The block closes this store before the file is opened again below.
    EventStore store(path);
    EXPECT_EQ(store.RowCount(), 3);
    EXPECT_TRUE(store.Insert({ReceivedEvent{"d", {}, {}, {}, "", "{}"}}, "t3", "key-1"));
    EXPECT_FALSE(store.Insert({ReceivedEvent{"d", {}, {}, {}, "", "{}"}}, "t3", "key-1"));
  }
  EventStore again(path); // a second start finds the file up to date
  sqlite3_open(path.c_str(), &db);
  EXPECT_EQ(Scalar(db, "SELECT group_concat(version) FROM schema_version"),
            std::to_string(EventStore::kSchemaVersion));
  // Events a and b belong to batch 1, c to batch 2 and the newly inserted d to batch 3. The
  // refused repeat of key-1 leaves no fifth entry.
  EXPECT_EQ(Scalar(db, "SELECT group_concat(batch_id, ',') FROM (SELECT batch_id FROM events "
                       "ORDER BY id)"),
            "1,1,2,3");
  sqlite3_close(db);

  // A file of a newer collector is left alone.
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_THROW(EventStore{path}, std::runtime_error);
}

} // namespace
} // namespace collector

/*
 * Builds a ready-filled event database for tests, with content that depends only on the count, so
 * two calls with the same count write the same rows. An EventStore is opened and closed on the
 * path first, then a plain SQLite connection inserts through two prepared statements inside a
 * single transaction. Each pass of the loop derives time, installation, type and value from the
 * index alone, wraps the value into the raw JSON and inserts one event. The first event of a block
 * is preceded by its batch header.
 */
#pragma once

#include "tools/collector/EventStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace collector::testing {

// Fills a collector's file with count events as the game makes them, written in one transaction
// straight through SQLite (posting them would take minutes). Blocks of 25 events: one
// "application_start", then six rounds of "start_level", "level_score_change", "end_level" and
// "critical_framerate"; ten installations take turns by block; one batch per block; the events are
// 36 ms apart, so 100 000 of them span an hour.
inline void SeedEvents(const std::string& dbPath, int count) {
  { EventStore schema(dbPath); }
  // The inserts below rely on the tables being there, and the inner scope has already ended the
  // EventStore's life when this second connection opens.
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed; closing
    // null does nothing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + dbPath);
  }
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db));
    }
  };
  exec("BEGIN");
  sqlite3_stmt* event = nullptr;
  sqlite3_stmt* batch = nullptr;
  // Both statements are compiled once and reused for each row, which keeps large counts quick.
  sqlite3_prepare_v2(db,
                     "INSERT INTO events (id, received_at, event_type, installation_id, "
                     "local_ts_millis, online, value, raw) VALUES (?, ?, ?, ?, ?, 1, ?, ?)",
                     -1, &event, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO batch_headers (received_at, events, first_event_id, app_version, "
                     "device_type, user_agent, app_key_tail) VALUES (?, 25, ?, '1.0.0', 'android', "
                     "'com.example.fruitmerge-android-1.0.0', '****')",
                     -1, &batch, nullptr);
  const long long start = 1798000000000LL; // an hour's worth before any clock of the test's
  for (int i = 0; i < count; ++i) {
    const long long millis = start + 36LL * i;
    const long long seconds = millis / 1000;
    char at[40];
    std::snprintf(at, sizeof at, "2026-12-24T%02lld:%02lld:%02lld.%03lldZ", seconds / 3600 % 24,
                  seconds / 60 % 60, seconds % 60, millis % 1000);
    // For i = 57, block is 2 and k is 7, so the event belongs to install-2, has appTime 67 and, as
    // (7 - 1) % 4 is 2, becomes an "end_level" with score 57 * 7 % 3000 = 399.
    const int block = i / 25;
    const int k = i % 25;
    const std::string installation = "install-" + std::to_string(block % 10);
    const double appTime = block * 30.0 + k;
    std::string type;
    std::string value;
    if (k == 0) {
      type = "application_start";
      value =
          "{\"max_level_app\":1,\"played_games\":0,\"total_app_time\":" + std::to_string(appTime) +
          ",\"total_played_time\":0.0}";
    } else {
      switch ((k - 1) % 4) {
      case 0:
        type = "start_level";
        value = "{\"levelId\":1,\"fps\":60,\"total_app_time\":" + std::to_string(appTime) + "}";
        break;
      case 1:
        type = "level_score_change";
        value = "{\"levelId\":1,\"level_score\":" + std::to_string(i * 7 % 3000) +
                ",\"total_app_time\":" + std::to_string(appTime) + "}";
        break;
      case 2:
        type = "end_level";
        value = "{\"levelId\":1,\"win\":false,\"level_score\":" + std::to_string(i * 7 % 3000) +
                ",\"total_app_time\":" + std::to_string(appTime) + "}";
        break;
      default:
        type = "critical_framerate";
        value = "{\"levelId\":1,\"level_time\":12.5,\"fps\":" + std::to_string(20 + i % 10) + "}";
        break;
      }
    }
    // The value is itself JSON but sits in raw as a string, so its quotes need a backslash. The
    // values built above hold no backslashes or control characters, so quotes are the only case.
    std::string escaped;
    for (const char c : value) {
      if (c == '"') escaped += '\\';
      escaped += c;
    }
    const std::string raw =
        "{\"event_type\":\"" + type + "\",\"value\":\"" + escaped + "\",\"installation_id\":\"" +
        installation +
        "\",\"vendor_id\":\"v\",\"online\":true,\"local_ts_millis\":" + std::to_string(millis) +
        "}";
    if (k == 0) {
      // A statement that has been stepped must be reset before it takes new bindings. The header's
      // first_event_id, i + 1, is the id that the event inserted just below gets.
      sqlite3_reset(batch);
      sqlite3_bind_text(batch, 1, at, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(batch, 2, i + 1);
      sqlite3_step(batch);
    }
    sqlite3_reset(event);
    sqlite3_bind_int64(event, 1, i + 1);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on buffers that
    // end with this pass.
    sqlite3_bind_text(event, 2, at, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(event, 3, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(event, 4, installation.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(event, 5, millis);
    sqlite3_bind_text(event, 6, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(event, 7, raw.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(event) != SQLITE_DONE) {
      throw std::runtime_error(sqlite3_errmsg(db));
    }
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so both go
  // first.
  sqlite3_finalize(event);
  sqlite3_finalize(batch);
  exec("COMMIT");
  sqlite3_close(db);
}

} // namespace collector::testing

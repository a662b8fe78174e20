/*
 * Compares the numbers in the journal with those found in the collector's database.
 * ReadStoredNumbers turns each event row into a number or none, and Make counts the rows per
 * number and matches them with the journal in both directions. Make touches no files, so it works
 * on any two lists.
 */
#include "tools/faultdriver/DeliveryReport.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <stdexcept>
#include <unordered_map>

namespace faultdriver {

double DeliveryReport::DuplicateShare() const {
  return sent > 0 ? static_cast<double>(duplicates) / static_cast<double>(sent) : 0;
}

DeliveryReport DeliveryReport::Make(const std::vector<int64_t>& journal,
                                    const std::vector<std::optional<int64_t>>& stored) {
  DeliveryReport r;
  std::unordered_map<int64_t, int64_t> rowsOf;
  rowsOf.reserve(stored.size());
  for (const auto& seq : stored) {
    ++r.rows;
    if (seq)
      ++rowsOf[*seq];
    else
      ++r.unnumbered;
  }
  std::unordered_map<int64_t, bool> inJournal;
  inJournal.reserve(journal.size());
  for (int64_t seq : journal) {
    // emplace fails for a number already seen, so a repeat counts only as such and not again as
    // sent, delivered or lost.
    if (!inJournal.emplace(seq, true).second) {
      ++r.journalRepeats;
      continue;
    }
    ++r.sent;
    auto it = rowsOf.find(seq);
    if (it == rowsOf.end()) {
      ++r.lost;
      if (r.someLost.size() < 10) r.someLost.push_back(seq);
    } else {
      ++r.delivered;
    }
  }
  for (const auto& [seq, count] : rowsOf) {
    // A number with three rows adds 2 duplicates, whether the journal has it or not; unjournaled
    // grows by one per number, however many rows it has.
    r.duplicates += count - 1;
    if (!inJournal.count(seq)) ++r.unjournaled;
  }
  return r;
}

std::vector<std::optional<int64_t>> DeliveryReport::ReadStoredNumbers(const std::string& dbPath) {
  sqlite3* db = nullptr;
  // Read-only mode makes a missing file an error instead of creating an empty database.
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + dbPath + ": " + reason);
  }
  // Waits up to five seconds for a lock held by another connection before giving up.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::optional<int64_t>> numbers;
  std::string failure;
  if (sqlite3_prepare_v2(db, "SELECT raw FROM events ORDER BY id", -1, &stmt, nullptr) !=
      SQLITE_OK) {
    failure = sqlite3_errmsg(db);
  } else {
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // With exceptions off, malformed text yields a discarded value that is no object, so the row
      // counts as unnumbered and the reading goes on.
      const auto raw = nlohmann::json::parse(text ? text : "", nullptr, false);
      auto seq = raw.is_object() ? raw.find("seq") : raw.end();
      if (raw.is_object() && seq != raw.end() && seq->is_number_integer())
        numbers.push_back(seq->get<int64_t>());
      else
        numbers.push_back(std::nullopt);
    }
    // The loop also ends on an error. The message is copied here because it belongs to the
    // connection, which is closed before the throw.
    if (step != SQLITE_DONE) failure = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (!failure.empty()) throw std::runtime_error("cannot read " + dbPath + ": " + failure);
  return numbers;
}

} // namespace faultdriver

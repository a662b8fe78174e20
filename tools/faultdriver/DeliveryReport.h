#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace faultdriver {

// What reached the collector, against the journal of what the kit accepted.
struct DeliveryReport {
  int64_t sent = 0;           // numbers in the journal
  int64_t journalRepeats = 0; // numbers written to the journal twice: a driver fault
  int64_t delivered = 0;      // journal numbers with at least one row
  int64_t lost = 0;           // journal numbers without a row
  int64_t duplicates = 0;     // rows of a number beyond its first
  int64_t unjournaled = 0;    // numbers with rows that the journal lacks (killed before the line)
  int64_t rows = 0;           // every row of the store
  int64_t unnumbered = 0;     // rows without a number: the kit's own events and drain nudges
  std::vector<int64_t> someLost; // the first few lost numbers, for the report

  // Duplicates per sent event.
  double DuplicateShare() const;

  // `stored` holds the "seq" of each row, none for a row without one.
  static DeliveryReport Make(const std::vector<int64_t>& journal,
                             const std::vector<std::optional<int64_t>>& stored);
  // The "seq" of every row of the collector's store, from the raw JSON of each event. Throws
  // std::runtime_error when the store cannot be read.
  static std::vector<std::optional<int64_t>> ReadStoredNumbers(const std::string& dbPath);
};

} // namespace faultdriver

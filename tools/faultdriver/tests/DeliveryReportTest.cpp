/*
 * Checks the delivery report in two halves: the comparison of journal and stored numbers on
 * hand-made lists, and the reading of those numbers from a database that the collector's own
 * EventStore has written.
 */
#include "tools/faultdriver/DeliveryReport.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "DriverTestSupport.h"
#include "tools/collector/EventBatch.h"
#include "tools/collector/EventStore.h"

namespace faultdriver {
namespace {

TEST(DeliveryReportTest, CountsLostDuplicatedAndUnclaimedNumbers) {
  // The journal holds five different numbers, with 4 repeated. Of these, 2 and 4 were never
  // stored, and the stored 9 was never journaled.
  const std::vector<int64_t> journal = {1, 2, 3, 4, 5, 4};
  const std::vector<std::optional<int64_t>> stored = {1, 3, 3, 3, std::nullopt, 5, 9, 9, 1};
  const DeliveryReport r = DeliveryReport::Make(journal, stored);
  EXPECT_EQ(r.sent, 5);
  EXPECT_EQ(r.journalRepeats, 1);
  EXPECT_EQ(r.delivered, 3);
  EXPECT_EQ(r.lost, 2);
  EXPECT_EQ(r.someLost, (std::vector<int64_t>{2, 4}));
  EXPECT_EQ(r.duplicates, 4); // 1 once more, 3 twice more, 9 once more
  // Counts different numbers, not rows: 9 is stored twice but counts once here, its second row
  // being a duplicate.
  EXPECT_EQ(r.unjournaled, 1);
  EXPECT_EQ(r.rows, 9);
  EXPECT_EQ(r.unnumbered, 1);
  // 4 duplicates over 5 sent. With nothing sent the share is 0, not a division by zero.
  EXPECT_DOUBLE_EQ(r.DuplicateShare(), 0.8);
  EXPECT_EQ(DeliveryReport::Make({}, {}).DuplicateShare(), 0);
}

TEST(DeliveryReportTest, ReadsTheNumbersFromTheCollectorsStore) {
  testing::TempFolder folder;
  const std::string db = folder.File("events.db");
  {
    collector::EventStore store(db);
    store.Insert(collector::EventBatch::Parse(
                     R"({"events":[{"event_type":"fault_probe","value":"","seq":41},)"
                     R"({"event_type":"app_ids","value":"{\"seq\":5}"},)"
                     R"({"event_type":"fault_probe","value":"","seq":-2}]})"),
                 "2024-01-01T00:00:00.000Z");
  }
  // The seq inside the value string of app_ids does not count, only a field of the event itself.
  EXPECT_EQ(DeliveryReport::ReadStoredNumbers(db),
            (std::vector<std::optional<int64_t>>{41, std::nullopt, -2}));
  EXPECT_THROW(DeliveryReport::ReadStoredNumbers(folder.File("none.db")), std::runtime_error);
}

} // namespace
} // namespace faultdriver

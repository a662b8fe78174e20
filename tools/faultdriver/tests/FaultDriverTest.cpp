/*
 * Runs the fault driver from start to end against a real collector over loopback, and judges each
 * run by comparing the driver's journal with the collector's database. A test calls StartCollector
 * first, because that writes the settings with the address to post to, then RunDriver, once or
 * several times on the same data folder, and then Report. Platform settings shared by the whole
 * process are reset after each test.
 */
#include "tools/faultdriver/FaultDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "DriverTestSupport.h"
#include "platform/net/Reachability.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "tools/collector/EventCollector.h"
#include "tools/faultdriver/DeliveryReport.h"
#include "tools/faultdriver/SentJournal.h"

namespace faultdriver {
namespace {

// The driver in this process against the collector in this process, on loopback.
class FaultDriverTest : public ::testing::Test {
protected:
  // These three are static, so a value left in them would reach the next test of the process. The
  // body runs before the members are destroyed, while the folder still exists.
  ~FaultDriverTest() override {
    platform::DataFolder::SetPath({});
    platform::Resources::SetRoot({});
    platform::Reachability::SetOverride(std::nullopt);
  }

  void StartCollector(collector::CollectorOptions options) {
    // Port 0 lets the system pick a free port, so the settings file below is written only after
    // Start, with the port the collector really got.
    options.port = 0;
    options.dbPath = folder.File("collector.db");
    collector_ = std::make_unique<collector::EventCollector>(options);
    collector_->Start();
    std::filesystem::create_directories(folder.path() / "assets" / "Resources");
    std::ofstream(folder.path() / "assets" / "Resources" / "TulvexEventSettingsPrototype.json")
        << R"({"AppsFlyerConfig": {"AppsFlyerDevKey": "testdevkey000000000000"},)"
        << R"("AndroidXAppKey": "test-key",)"
        << R"("EndPointUrlForProduction": "http://127.0.0.1:)" << collector_->port()
        << R"(/ev", "TimeoutSeconds": 2})";
  }

  int RunDriver(int64_t count, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--data-dir",        folder.File("data"),
                                     "--assets",          folder.File("assets"),
                                     "--count",           std::to_string(count),
                                     "--offline-seconds", "0.2",
                                     "--online-seconds",  "0.5",
                                     "--max-seconds",     "60"};
    // The extra options go last: GivesUpAtTheTimeLimit gives --max-seconds a second time and
    // counts on the later value being used.
    args.insert(args.end(), extra.begin(), extra.end());
    return FaultDriver(DriverOptions::Parse(args)).Run();
  }

  // Reads both files afresh at each call, so it can be used between runs while the collector is
  // still up.
  DeliveryReport Report() {
    return DeliveryReport::Make(SentJournal::Read(FaultDriver::JournalPath(folder.File("data"))),
                                DeliveryReport::ReadStoredNumbers(folder.File("collector.db")));
  }

  // Declared before collector_ and so destroyed after it: the collector still has the folder of
  // its database while it goes down.
  testing::TempFolder folder;
  std::unique_ptr<collector::EventCollector> collector_;
};

TEST_F(FaultDriverTest, DeliversEveryNumberOnceAndARestartGoesOnWithNewNumbers) {
  StartCollector({});
  ASSERT_EQ(RunDriver(40), 0);
  DeliveryReport first = Report();
  EXPECT_EQ(first.sent, 40);
  EXPECT_EQ(first.delivered, 40);
  EXPECT_EQ(first.duplicates, 0);
  const auto firstNumbers = SentJournal::Read(FaultDriver::JournalPath(folder.File("data")));
  EXPECT_EQ(firstNumbers.front(), 1);

  ASSERT_EQ(RunDriver(90), 0); // the same folder: 50 more
  DeliveryReport both = Report();
  EXPECT_EQ(both.sent, 90);
  EXPECT_EQ(both.journalRepeats, 0);
  EXPECT_EQ(both.lost, 0);
  EXPECT_EQ(both.duplicates, 0);
  EXPECT_EQ(both.unjournaled, 0);
  EXPECT_GE(both.unnumbered, 2); // each run's app_ids
  const auto numbers = SentJournal::Read(FaultDriver::JournalPath(folder.File("data")));
  // Index 40 is the first number of the second run. It need not be 41, because a SequenceCounter
  // opened again skips the rest of the block it had reserved.
  EXPECT_GT(numbers[40], firstNumbers.back());

  ASSERT_EQ(RunDriver(90), 0); // nothing left to send
  EXPECT_EQ(Report().sent, 90);
}

TEST_F(FaultDriverTest, FailingPostsAndABacklogLimitStillDeliverEverything) {
  collector::CollectorOptions failing;
  failing.failEvery = 3; // a 500 for every third post
  StartCollector(failing);
  ASSERT_EQ(RunDriver(120, {"--burst", "10", "--backlog-limit", "25", "--drain-ping", "0.5"}), 0);
  DeliveryReport r = Report();
  EXPECT_EQ(r.sent, 120);
  EXPECT_EQ(r.lost, 0);
  EXPECT_EQ(r.duplicates, 0); // a 500 stores nothing
  // With fewer than three posts failEvery would not have refused any, and the test would prove
  // nothing about failures.
  EXPECT_GE(collector_->requestCount(), 3);
}

TEST_F(FaultDriverTest, GivesUpAtTheTimeLimit) {
  collector::CollectorOptions refusingAll;
  refusingAll.failShare = 1;
  StartCollector(refusingAll);
  // The code 3 stands for the time limit, apart from the 1 for errors and the 2 for bad arguments
  // that the driver's main returns.
  EXPECT_EQ(RunDriver(5, {"--max-seconds", "1.5"}), 3);
  // The journal tells what the kit accepted, not what arrived, so all 5 count as sent although
  // every post was refused.
  EXPECT_EQ(Report().sent, 5);
  EXPECT_EQ(Report().delivered, 0);
}

// An event file cut short (by a power cut, say) is the kit's to move aside: the driver goes on
// and delivers every number.
TEST_F(FaultDriverTest, AnEventFileCutShortIsLeftToTheKit) {
  StartCollector({});
  std::filesystem::create_directories(folder.path() / "data");
  // The length is given because the bytes begin with a zero: without it the string would be empty.
  const std::string cut("\x00\x01\x00\x00\x00\xff\xff\xff\xff\x01\x00", 11); // a header cut short
  // Put in place before the run, so the driver starts on a folder that already holds the cut file.
  std::ofstream(folder.File("data") + "/event-storage-path-3.dat", std::ios::binary) << cut;
  ASSERT_EQ(RunDriver(20), 0);
  const DeliveryReport report = Report();
  EXPECT_EQ(report.delivered, 20);
  EXPECT_EQ(report.lost, 0);
  int aside = 0;
  // The prefix test leaves the end of the new name open. Exactly one match shows that the file was
  // kept under another name, not deleted.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "data"))
    aside += entry.path().filename().string().rfind("event-storage-path-3.dat.damaged-", 0) == 0;
  EXPECT_EQ(aside, 1);
}

} // namespace
} // namespace faultdriver

/*
 * Checks that numbers appended to a journal come back from Read in the order written, and which
 * file contents Read leaves out or refuses.
 */
#include "tools/faultdriver/SentJournal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "DriverTestSupport.h"

namespace faultdriver {
namespace {

TEST(SentJournalTest, AppendsAcrossReopeningsAndIgnoresACutLastLine) {
  testing::TempFolder folder;
  const std::string path = folder.File("sent.log");
  EXPECT_TRUE(SentJournal::Read(path).empty());
  {
    SentJournal journal(path);
    journal.Append(7);
    journal.Append(-3);
  }
  {
    SentJournal journal(path);
    // 9000000000 does not fit in 32 bits, so the values must keep their full int64_t width on
    // disk.
    journal.Append(9000000000);
  }
  EXPECT_EQ(SentJournal::Read(path), (std::vector<int64_t>{7, -3, 9000000000}));
  // No newline follows the 12, so Read must drop it: it may be the start of a longer number.
  std::ofstream(path, std::ios::app) << "12";
  EXPECT_EQ(SentJournal::Read(path), (std::vector<int64_t>{7, -3, 9000000000}));
}

TEST(SentJournalTest, AWholeLineThatIsNoNumberIsAnError) {
  testing::TempFolder folder;
  const std::string path = folder.File("sent.log");
  std::ofstream(path) << "1\nseven\n2\n";
  EXPECT_THROW(SentJournal::Read(path), std::runtime_error);
  EXPECT_THROW(SentJournal(folder.File("no/such/folder/sent.log")), std::runtime_error);
}

} // namespace
} // namespace faultdriver

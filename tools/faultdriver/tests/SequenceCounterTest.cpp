#include "tools/faultdriver/SequenceCounter.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "DriverTestSupport.h"
#include "platform/storage/AtomicFile.h"

namespace faultdriver {
namespace {

TEST(SequenceCounterTest, ARestartNeverHandsOutANumberAgain) {
  testing::TempFolder folder;
  const std::string path = folder.File("next");
  std::set<int64_t> seen;
  // Each "run" takes a few numbers and stops without a word, as a killed process would.
  for (int taken : {3, 4, 1, 9, 0, 5}) {
    SequenceCounter counter(path, 100, 4);
    int64_t last = 0;
    for (int i = 0; i < taken; ++i) {
      last = counter.Next();
      EXPECT_TRUE(seen.insert(last).second) << last;
      // The file is ahead of every number handed out, before the number is used.
      EXPECT_GT(std::stoll(platform::AtomicFile::ReadText(path)), last);
    }
  }
  EXPECT_EQ(*seen.begin(), 100);
  EXPECT_EQ(seen.size(), 22u);
}

TEST(SequenceCounterTest, AFileThatHoldsNoNumberIsRefused) {
  testing::TempFolder folder;
  const std::string path = folder.File("next");
  for (const char* text : {"", "12x", "x", "1 2"}) {
    platform::AtomicFile::Write(path, std::string_view(text));
    EXPECT_THROW(SequenceCounter(path, 1), std::runtime_error) << text;
  }
  EXPECT_THROW(SequenceCounter(folder.File("other"), 1, 0), std::invalid_argument);
}

} // namespace
} // namespace faultdriver

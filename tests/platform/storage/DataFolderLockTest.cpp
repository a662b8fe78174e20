#include "platform/storage/DataFolderLock.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "support/TempDir.h"

namespace {

using platform::DataFolderLock;

// The lock belongs to one open folder: a second open, in this process or another, is refused
// until the first lets go.
TEST(DataFolderLockTest, OneHolderAtATimeAndFreeAgainWhenItGoes) {
  testsupport::TempDir dir;
  std::optional<DataFolderLock> first = DataFolderLock::TryTake(dir.str());
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(DataFolderLock::TryTake(dir.str()).has_value());
  testsupport::TempDir other;
  EXPECT_TRUE(DataFolderLock::TryTake(other.str()).has_value()) << "another folder is free";
  DataFolderLock moved = std::move(*first);
  first.reset();
  EXPECT_FALSE(DataFolderLock::TryTake(dir.str()).has_value()) << "a move keeps the lock";
  { DataFolderLock gone = std::move(moved); }
  EXPECT_TRUE(DataFolderLock::TryTake(dir.str()).has_value());
  EXPECT_THROW(DataFolderLock::TryTake((dir.path() / "none").string()), std::runtime_error);
}

} // namespace

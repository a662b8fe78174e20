/*
 * Exercises the integer store against real files in a temporary data folder. Reload stands in for
 * a restart: after it, the next access takes its values from disk again. The store and the data
 * folder setting are static, so the fixture points them at its own folder and resets both
 * afterwards.
 */
#include "platform/storage/Preferences.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using platform::Preferences;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
  void SetUp() override { platform::DataFolder::SetPath(dir.path()); }
  void TearDown() override {
    Preferences::Reload();
    platform::DataFolder::SetPath({});
  }
  size_t DamagedFiles() const {
    size_t n = 0;
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().filename().string().rfind("prefs.json.damaged-", 0) == 0;
    return n;
  }
  testsupport::TempDir dir;
};

TEST_F(PreferencesTest, ValuesSurviveARestart) {
  EXPECT_FALSE(Preferences::HasKey("bestScore"));
  EXPECT_EQ(Preferences::GetInt("bestScore", 17), 17);
  Preferences::SetInt("bestScore", 120);
  Preferences::SetInt("low", std::numeric_limits<int32_t>::min());
  Preferences::SetInt("gone", 1);
  Preferences::DeleteKey("gone");
  Preferences::Reload();
  EXPECT_EQ(Preferences::GetInt("bestScore"), 120);
  EXPECT_EQ(Preferences::GetInt("low"), std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(Preferences::HasKey("bestScore"));
  EXPECT_FALSE(Preferences::HasKey("gone"));
  EXPECT_EQ(Preferences::FilePath(), dir.str() + "/prefs.json");
}

TEST_F(PreferencesTest, AnotherDataFolderHasItsOwnValues) {
  Preferences::SetInt("bestScore", 5);
  testsupport::TempDir other;
  platform::DataFolder::SetPath(other.path());
  // No Reload comes between, so the store itself has to notice that the folder changed.
  EXPECT_FALSE(Preferences::HasKey("bestScore"));
  platform::DataFolder::SetPath(dir.path());
  EXPECT_EQ(Preferences::GetInt("bestScore"), 5);
}

TEST_F(PreferencesTest, DamagedFileGivesDefaultsAndOneWarning) {
  // In turn: a cut-off object, a root that is no object, a number as text, a fraction, 2^32 which
  // does not fit an int32, and raw bytes whose leading NUL makes the explicit length 3 necessary.
  const std::string damaged[] = {"{\"bestScore\": 12",          "[1, 2]",
                                 "{\"bestScore\": \"12\"}",     "{\"bestScore\": 1.5}",
                                 "{\"bestScore\": 4294967296}", std::string("\0\xff\x01", 3)};
  size_t moved = 0;
  for (const std::string& text : damaged) {
    platform::AtomicFile::Write(Preferences::FilePath(), text);
    Preferences::Reload();
    testsupport::LogCapture log;
    EXPECT_EQ(Preferences::GetInt("bestScore", -1), -1) << text;
    // A second access to the same damaged file must not add a second warning; the count below
    // covers both.
    EXPECT_FALSE(Preferences::HasKey("bestScore"));
    ASSERT_EQ(log.lines().size(), 1u) << text;
    EXPECT_EQ(log.lines()[0].type, platform::LogType::Warning);
    EXPECT_NE(log.lines()[0].text.find("[Preferences]"), std::string::npos);
    // Files from earlier rounds stay, so each round must add one under a name of its own.
    EXPECT_EQ(DamagedFiles(), ++moved);
    EXPECT_FALSE(platform::AtomicFile::Exists(Preferences::FilePath()));
    // The store goes on working and writes a good file again.
    Preferences::SetInt("bestScore", 3);
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetInt("bestScore"), 3);
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

} // namespace

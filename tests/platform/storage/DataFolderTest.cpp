/*
 * Checks which folder the game's data goes to: a path set by hand comes first, then XDG_DATA_HOME,
 * then HOME. Asking for the path in use also creates the folder. The override and the environment
 * belong to the whole process, so a test that changes them has to put them back for the next one.
 */
#include "platform/storage/DataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "support/TempDir.h"

using platform::DataFolder;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string because the setenv below may invalidate the pointer getenv gave.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolderTest, SetPathWinsAndIsCreatedOnDemand) {
  testsupport::TempDir dir;
  const auto wanted = dir.path() / "deep" / "data";
  DataFolder::SetPath(wanted.string() + "/");
  EXPECT_EQ(DataFolder::persistentDataPath(), wanted.string());
  EXPECT_TRUE(std::filesystem::is_directory(wanted));
  DataFolder::SetPath({});
}

TEST(DataFolderTest, DefaultFollowsXdgThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
    EXPECT_EQ(DataFolder::DefaultPath(), std::filesystem::path("/srv/xdg/fruitmerge"));
  }
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", "/home/player");
  EXPECT_EQ(DataFolder::DefaultPath(),
            std::filesystem::path("/home/player/.local/share/fruitmerge"));
}

TEST(DataFolderTest, DefaultIsUsedWithoutAnOverride) {
  testsupport::TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.str().c_str());
  // An empty path clears the override, so the default is what gets created.
  DataFolder::SetPath({});
  EXPECT_EQ(DataFolder::persistentDataPath(), dir.str() + "/fruitmerge");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "fruitmerge"));
}

} // namespace

/*
 * Looks up assets by name below a root folder that the fixture fills and then resets. The root is
 * static, so a test that left its own behind would send later ones to a deleted folder.
 */
#include "platform/storage/Resources.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/storage/AtomicFile.h"
#include "support/TempDir.h"

using platform::Resources;

namespace {

class ResourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder inside Fruits is there to be skipped: the listing test expects exactly its three
    // files.
    std::filesystem::create_directories(dir.path() / "Resources" / "Fruits" / "nested");
    Resources::SetRoot(dir.path());
  }
  void TearDown() override { Resources::SetRoot({}); }
  void Put(const std::string& relative, const std::string& text) {
    platform::AtomicFile::Write((dir.path() / "Resources" / relative).string(), text);
  }
  testsupport::TempDir dir;
};

TEST_F(ResourcesTest, LoadTextReadsTheJsonAssetByName) {
  Put("TulvexEventSettingsPrototype.json", "{\"AppKey\":\"k\"}");
  EXPECT_EQ(Resources::LoadText("TulvexEventSettingsPrototype"), "{\"AppKey\":\"k\"}");
  EXPECT_EQ(Resources::LoadText("Missing"), std::nullopt);
  // Fruits exists, but as a folder, so it gives no text either.
  EXPECT_EQ(Resources::LoadText("Fruits"), std::nullopt);
}

TEST_F(ResourcesTest, ListFolderGivesFilesSortedByName) {
  for (const char* name : {"fruit_2.png", "fruit_10.png", "fruit_1.png"})
    Put(std::string("Fruits/") + name, "x");
  auto files = Resources::ListFolder("Fruits");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].filename(), "fruit_1.png");
  // Names sort character by character, not by number: fruit_10 precedes fruit_2 because '1' is
  // less than '2'.
  EXPECT_EQ(files[1].filename(), "fruit_10.png");
  EXPECT_EQ(files[2].filename(), "fruit_2.png");
  EXPECT_EQ(files[0].parent_path(), dir.path() / "Resources" / "Fruits");
  EXPECT_TRUE(Resources::ListFolder("Splash").empty());
}

TEST_F(ResourcesTest, RootDefaultsToTheBuiltInAssets) {
  Resources::SetRoot({});
  EXPECT_EQ(Resources::Root(), std::filesystem::path(FRUITMERGE_ASSETS_DIR));
}

} // namespace

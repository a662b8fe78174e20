/*
 * Checks how an installation id is made, stored and recovered, with a temporary data folder set up
 * for each test. Successive reads use newly built providers, so an id that repeats has to come
 * from the file and not from the state of one object. The tests also go to the file directly
 * through AtomicFile and Documents, either to confirm what was saved or to plant contents before a
 * provider reads them.
 */
#include "Tulvex/GameEvent/Storage/InstallationIdProvider.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/nrbf/Documents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using tulvex::InstallationIdProvider;

namespace {

class InstallationIdProviderTest : public ::testing::Test {
protected:
  void SetUp() override { platform::DataFolder::SetPath(dir.path()); }
  void TearDown() override { platform::DataFolder::SetPath({}); }
  testsupport::TempDir dir;
};

// A length of 36 is 32 hex digits plus four dashes; upper-case digits are refused. The size check
// comes first because the index 14 below relies on it, and its ASSERT leaves only this helper, so
// the calling test carries on.
void ExpectUuidV4(const std::string& id) {
  ASSERT_EQ(id.size(), 36u) << id;
  for (size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(id[i], '-') << id;
    else
      EXPECT_TRUE((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f')) << id;
  }
  EXPECT_EQ(id[14], '4') << id;
}

TEST_F(InstallationIdProviderTest, IdIsMadeOnceAndKeptAcrossStarts) {
  const std::string path = InstallationIdProvider::InstallationIdFilePath();
  EXPECT_EQ(path, dir.str() + "/game_event_iid.dat");
  const std::string id = InstallationIdProvider().GetInstallationId();
  ExpectUuidV4(id);
  EXPECT_EQ(platform::nrbf::Documents::ReadString(platform::AtomicFile::Read(path)), id);
  EXPECT_EQ(InstallationIdProvider().GetInstallationId(), id);

  // With the file gone a different id must appear, which shows that no copy of the old one lives
  // on in the process.
  std::filesystem::remove(path);
  const std::string fresh = InstallationIdProvider().GetInstallationId();
  ExpectUuidV4(fresh);
  EXPECT_NE(fresh, id);
  EXPECT_EQ(InstallationIdProvider().GetInstallationId(), fresh);
}

TEST_F(InstallationIdProviderTest, StoredTextIsReturnedAsItIs) {
  platform::AtomicFile::Write(InstallationIdProvider::InstallationIdFilePath(),
                              platform::nrbf::Documents::WriteString("not-a-uuid"));
  EXPECT_EQ(InstallationIdProvider().GetInstallationId(), "not-a-uuid");
}

TEST_F(InstallationIdProviderTest, UnreadableFileIsMovedAsideAndANewIdKept) {
  const std::string path = InstallationIdProvider::InstallationIdFilePath();
  auto good = platform::nrbf::Documents::WriteString("0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d");
  // Three ways to be unreadable: no bytes at all, a valid document without its last byte, and a
  // well-formed document whose root is a statistics map instead of a string.
  const std::vector<uint8_t> damaged[] = {
      {},
      std::vector<uint8_t>(good.begin(), good.end() - 1),
      platform::nrbf::Documents::WriteStats({{"played_games", 1}})};
  for (auto& bytes : damaged) {
    platform::AtomicFile::Write(path, bytes);
    // Built anew for each case, so the count starts at zero. It still listens during the second
    // read below, where a count that stays at 1 shows the replacement file was readable.
    testsupport::LogCapture log;
    const std::string id = InstallationIdProvider().GetInstallationId();
    ExpectUuidV4(id);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, platform::LogType::Warning);
    EXPECT_EQ(
        log.lines()[0].text.rfind("[InstallationIdProvider] Unreadable installation id file", 0),
        0u);
    EXPECT_EQ(InstallationIdProvider().GetInstallationId(), id);
    EXPECT_EQ(log.lines().size(), 1u);
  }
  // Each match adds 1. Three files for three cases mean that names made in quick succession did
  // not overwrite each other.
  size_t aside = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path()))
    aside += e.path().filename().string().rfind("game_event_iid.dat.damaged-", 0) == 0;
  EXPECT_EQ(aside, 3u);
}

} // namespace

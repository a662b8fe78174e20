#include "platform/storage/AtomicFile.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "support/TempDir.h"

using platform::AtomicFile;

namespace {

size_t FilesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicFileTest, WriteReplacesTheWholeFileAndLeavesNoTemporary) {
  testsupport::TempDir dir;
  const std::string path = dir.str() + "/data.bin";
  AtomicFile::Write(path, std::string_view("a much longer first version"));
  AtomicFile::Write(path, std::string_view("second"));
  EXPECT_EQ(AtomicFile::ReadText(path), "second");
  const std::vector<uint8_t> bytes = {0, 1, 2, 255};
  AtomicFile::Write(path, bytes);
  EXPECT_EQ(AtomicFile::Read(path), bytes);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFileTest, ErrorsNameTheFile) {
  testsupport::TempDir dir;
  const std::string missing = dir.str() + "/missing.bin";
  EXPECT_FALSE(AtomicFile::Exists(missing));
  try {
    AtomicFile::Read(missing);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }
  EXPECT_THROW(AtomicFile::Write(dir.str() + "/no/such/folder/x", std::string_view("x")),
               std::runtime_error);
  // Renaming over a folder fails; the temporary file is cleaned up.
  std::filesystem::create_directory(dir.path() / "taken");
  EXPECT_THROW(AtomicFile::Write(dir.str() + "/taken", std::string_view("x")), std::runtime_error);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFileTest, MoveAsideKeepsTheBytesUnderNewNames) {
  testsupport::TempDir dir;
  const std::string path = dir.str() + "/events.dat";
  AtomicFile::Write(path, std::string_view("first"));
  std::string aside1 = AtomicFile::MoveAside(path);
  AtomicFile::Write(path, std::string_view("second"));
  std::string aside2 = AtomicFile::MoveAside(path);
  EXPECT_FALSE(AtomicFile::Exists(path));
  EXPECT_NE(aside1, aside2);
  EXPECT_EQ(aside1.rfind(path + ".damaged-", 0), 0u);
  EXPECT_EQ(AtomicFile::ReadText(aside1), "first");
  EXPECT_EQ(AtomicFile::ReadText(aside2), "second");
  EXPECT_NE(AtomicFile::MoveAsideForLog(path).find("could not be moved aside"), std::string::npos);
}

} // namespace

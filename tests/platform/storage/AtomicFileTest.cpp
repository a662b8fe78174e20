/*
 * Checks that files are replaced whole or not at all, even when the writing process is killed, and
 * that leftovers and damaged files are handled by name. The tests use real files in temporary
 * folders and forked child processes as writers. Temporary names carry the writer's process id,
 * which is how cleanup tells abandoned files from those in use. The last test installs a static
 * hook and has to remove it again.
 */
#include "platform/storage/AtomicFile.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

using platform::AtomicFile;

namespace {

// Counts every entry, folders included, so a leftover temporary shows up as one too many.
size_t FilesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicFileTest, WriteReplacesTheWholeFileAndLeavesNoTemporary) {
  using Durability = AtomicFile::Durability;
  for (Durability d : {Durability::None, Durability::File, Durability::FileAndFolder}) {
    testsupport::TempDir dir;
    const std::string path = dir.str() + "/data.bin";
    AtomicFile::Write(path, std::string_view("a much longer first version"), d);
    // Shorter than the first version, so any bytes left from the old file would show.
    AtomicFile::Write(path, std::string_view("second"), d);
    EXPECT_EQ(AtomicFile::ReadText(path), "second");
    const std::vector<uint8_t> bytes = {0, 1, 2, 255};
    AtomicFile::Write(path, bytes, d);
    EXPECT_EQ(AtomicFile::Read(path), bytes);
    // Larger than one read: the whole file comes back.
    std::vector<uint8_t> large(300000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    AtomicFile::Write(path, large, d);
    EXPECT_EQ(AtomicFile::Read(path), large);
    // An empty write must leave an empty file, not fail or keep the old contents.
    AtomicFile::Write(path, std::vector<uint8_t>{}, d);
    EXPECT_TRUE(AtomicFile::Read(path).empty());
    EXPECT_EQ(FilesIn(dir.path()), 1u);
  }
}

// Without any flush, a writer killed at any moment leaves one of the versions, whole: the rename
// is what makes the new file appear, and it does so all at once.
TEST(AtomicFileTest, KilledWriterLeavesTheOldOrTheNewFileWhole) {
  testsupport::TempDir dir;
  const std::string path = dir.str() + "/events.dat";
  const std::vector<uint8_t> a(200000, 'a'), b(300000, 'b');
  // A complete version exists before the first writer starts, so a reader must find a file in
  // every round, even if the kill comes before any write finishes.
  AtomicFile::Write(path, a, AtomicFile::Durability::None);
  for (int round = 0; round < 20; ++round) {
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // The child never leaves this loop, so it cannot run on into the test framework. It starts
      // with b, and the two versions differ in length and content, so a mixture matches neither.
      for (int i = 0;; ++i) AtomicFile::Write(path, i % 2 ? a : b, AtomicFile::Durability::None);
    }
    ::usleep(300 + 170 * round); // a different moment in the write each round
    ::kill(writer, SIGKILL);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone before the file is read and the next
    // writer starts.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // Had the writer ended by itself, for example through a failed write, the round would prove
    // nothing about being killed.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;
    auto found = AtomicFile::Read(path);
    EXPECT_TRUE(found == a || found == b) << "round " << round << ": " << found.size() << " bytes";
  }
}

// A process that has ended and been reaped: its id names no running process for a while.
pid_t EndedProcess() {
  pid_t child = ::fork();
  // Ends the child at once, without running the exit handlers it inherited from the test process.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(AtomicFileTest, TemporariesOfEndedWritersAreRemovedThoseOfRunningOnesKept) {
  testsupport::TempDir dir;
  pid_t running = ::fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string ended = std::to_string(EndedProcess());
  // The form that is removed is a name, then .tmp-, the id of an ended process, a dash and a
  // number.
  const std::vector<std::string> gone = {"events.dat.tmp-" + ended + "-0",
                                         "prefs.json.tmp-" + ended + "-17"};
  // Each name misses one condition: no temporary suffix, a writer still running (the child or this
  // process), no number at the end, a non-numeric end, or another kind of suffix.
  const std::vector<std::string> kept = {"events.dat",
                                         "events.dat.tmp-" + std::to_string(running) + "-3",
                                         "events.dat.tmp-" + std::to_string(::getpid()) + "-1",
                                         "notes.tmp-" + ended,
                                         "notes.tmp-" + ended + "-x",
                                         "events.dat.damaged-2026"};
  for (const auto* names : {&gone, &kept})
    for (const auto& name : *names)
      AtomicFile::Write(dir.str() + "/" + name, std::string_view("x"));
  EXPECT_EQ(AtomicFile::RemoveAbandonedTemporaries(dir.str()), 2);
  for (const auto& name : gone) EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  // A folder that does not exist counts as nothing to remove and does not throw.
  EXPECT_EQ(AtomicFile::RemoveAbandonedTemporaries(dir.str() + "/missing"), 0);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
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
  // The one entry left is the folder itself.
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(AtomicFileTest, MoveAsideKeepsTheBytesUnderNewNames) {
  testsupport::TempDir dir;
  const std::string path = dir.str() + "/events.dat";
  AtomicFile::Write(path, std::string_view("first"));
  std::string aside1 = AtomicFile::MoveAside(path);
  AtomicFile::Write(path, std::string_view("second"));
  // The second move may come within the same moment as the first, so the new name must be unique
  // even then, or the first copy would be overwritten.
  std::string aside2 = AtomicFile::MoveAside(path);
  EXPECT_FALSE(AtomicFile::Exists(path));
  EXPECT_NE(aside1, aside2);
  EXPECT_EQ(aside1.rfind(path + ".damaged-", 0), 0u);
  EXPECT_EQ(AtomicFile::ReadText(aside1), "first");
  EXPECT_EQ(AtomicFile::ReadText(aside2), "second");
  // The file has already been moved, so this move fails. The log variant puts the failure into its
  // returned text and does not throw.
  EXPECT_NE(AtomicFile::MoveAsideForLog(path).find("could not be moved aside"), std::string::npos);
}

} // namespace

namespace {
// The hook is a plain function pointer and cannot capture a local list, so the record is global
// and the test clears it first.
std::vector<std::string> g_written;
void RecordWritten(const std::string& path) {
  // The file is whole and in place by the time the hook runs: the browser copies it from there.
  g_written.push_back(path + "=" + AtomicFile::ReadText(path));
}
} // namespace

TEST(AtomicFileTest, WrittenHookSeesEveryCompletedWriteAndNoFailedOne) {
  testsupport::TempDir dir;
  g_written.clear();
  AtomicFile::SetWrittenHook(&RecordWritten);
  const std::string path = dir.str() + "/prefs.json";
  AtomicFile::Write(path, std::string_view("one"), AtomicFile::Durability::None);
  AtomicFile::Write(path, std::string_view("two"), AtomicFile::Durability::FileAndFolder);
  // Fails before a file is in place, so the hook must not run for it.
  EXPECT_THROW(AtomicFile::Write(dir.str() + "/missing/folder/file", std::string_view("x")),
               std::runtime_error);
  // The hook is static: left in place, it would go on recording writes from later tests. The write
  // of "three" shows that removal takes effect.
  AtomicFile::SetWrittenHook(nullptr);
  AtomicFile::Write(path, std::string_view("three"));
  EXPECT_EQ(g_written, (std::vector<std::string>{path + "=one", path + "=two"}));
}

#include "Tulvex/GameEvent/Delivery/OutboxWriteAhead.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using tulvex::Event;
using tulvex::EventOutbox;
using tulvex::GameEventStorage;
using tulvex::OutboxWriteAhead;

namespace {

// The write-ahead on its own: a real event file in a temporary folder, the clock in the test's
// hands, no engine and no server.
class OutboxWriteAheadTest : public ::testing::Test {
protected:
  void SetUp() override { platform::DataFolder::SetPath(dir.path()); }
  void TearDown() override { platform::DataFolder::SetPath({}); }

  // What the event file alone holds, as a reader that knows only its layout sees it.
  static std::string InEventFile() {
    return Event::ToJson(GameEventStorage::DecodeEvents(
        platform::AtomicFile::Read(GameEventStorage::EventStorageFilePath())));
  }
  static std::string Json(const std::vector<Event>& events) { return Event::ToJson(events); }
  // What the sender does at the end of each frame.
  void EndOfFrame() {
    writeAhead.CollectWrites(false);
    writeAhead.WriteAhead();
    writeAhead.FoldIfDue();
  }
  void Accept(const std::string& value) {
    outbox.Add(Event::Builder("e", value).Build());
    writeAhead.NoteAccepted();
  }

  testsupport::TempDir dir;
  double now = 100;
  EventOutbox outbox{500};
  GameEventStorage storage;
  OutboxWriteAhead writeAhead{outbox, storage, [this] { return now; }};
};

TEST_F(OutboxWriteAheadTest, TheJournalKeepsEachFrameAndTheFileCatchesUpBeforeItLagsTooFar) {
  writeAhead.Restore();
  ASSERT_TRUE(writeAhead.loaded());
  for (const char* value : {"a", "b", "c"}) Accept(value);
  EndOfFrame();
  writeAhead.CollectWrites(true);
  // Small and fresh: in the journal only, from which a run after a kill reads them in order.
  EXPECT_EQ(InEventFile(), Json({}));
  EXPECT_EQ(Json(GameEventStorage().Load().events), Json(outbox.Snapshot()));
  ASSERT_EQ(outbox.Count(), 3u);

  // Just short of the lag the file is left as it is; past it, the file alone holds them all.
  now += OutboxWriteAhead::SecondsBeforeLagFold - 1;
  EndOfFrame();
  writeAhead.CollectWrites(true);
  EXPECT_EQ(InEventFile(), Json({}));
  now += 1;
  EndOfFrame();
  writeAhead.CollectWrites(true);
  EXPECT_EQ(InEventFile(), Json(outbox.Snapshot()));
  // Folded, flushed and with nothing new: there is nothing to write.
  const auto before = platform::AtomicFile::Read(GameEventStorage::JournalFilePath());
  writeAhead.FoldUnlessDurable();
  EXPECT_EQ(platform::AtomicFile::Read(GameEventStorage::JournalFilePath()), before);
}

// Writes that would make a file larger than a few bytes fail, as on a full disk.
class FullDisk {
public:
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(OutboxWriteAheadTest, AFailedWriteKeepsTheEventsAndTheRetryWritesThemAllOnce) {
  testsupport::LogCapture log;
  writeAhead.Restore();
  {
    FullDisk full;
    Accept("a");
    Accept("b");
    EndOfFrame();
    writeAhead.CollectWrites(true);
    EXPECT_TRUE(writeAhead.writeBehind());
    Accept("c"); // not appended behind a journal that may end in a cut record
    EndOfFrame();
    writeAhead.CollectWrites(true);
  }
  EXPECT_EQ(outbox.Count(), 3u) << "nothing is lost from memory";
  EXPECT_TRUE(log.Contains("[GameEventSender] cannot write the event file"));
  // Not before the retry's delay; then the whole list, once.
  now += OutboxWriteAhead::SecondsBetweenStorageRetries - 1;
  EXPECT_FALSE(writeAhead.Retry());
  EXPECT_TRUE(writeAhead.writeBehind());
  now += 1;
  EXPECT_FALSE(writeAhead.Retry()) << "the file was readable all along: no stored events join";
  EXPECT_FALSE(writeAhead.writeBehind());
  EXPECT_EQ(InEventFile(), Json(outbox.Snapshot()));
  EXPECT_TRUE(log.Contains("[GameEventSender] the event file is written again (3 events)"));
}

} // namespace

/*
 * Runs the game's sender against a local HTTP server and checks that events arrive once, or are
 * dropped only in the expected cases, whatever the endpoint, the file permissions or the disk do.
 * A test scripts the endpoint, starts the sender through the kit, queues events and pumps engine
 * frames until a condition holds. It then compares three views: what the endpoint stored, what is
 * still in the event storage, and what was logged. The sender adds an app_ids event of its own,
 * which counts in batch sizes but which the endpoint leaves out of its stored values.
 */
#include <gtest/gtest.h>

// The test server needs the cpp-httplib library and its build options (from pkg-config).
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "Tulvex/GameEvent/Sender/AdvertisingIdUtils.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "Tulvex/GameEvent/Storage/InstallationIdProvider.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "platform/storage/nrbf/Documents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "Tulvex/GameEvent/Sender/EndpointKit.h"

using namespace platform;
using nlohmann::json;
using testsupport::LocalHttpServer;
using testsupport::PumpUntil;
using tulvex::Event;
using tulvex::GameEventSender;
using tulvex::GameEventStorage;

namespace {

using kittest::Endpoint;
using kittest::Kit;

// The upper bound is excluded: Numbers(0, 5) gives "0" to "4", the values a loop of five sends.
std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(std::to_string(i));
  return out;
}

// Counts matching lines, not occurrences: a line that holds the fragment twice adds 1.
int CountLines(const testsupport::LogCapture& log, const std::string& fragment) {
  int n = 0;
  for (auto& line : log.lines()) n += line.text.find(fragment) != std::string::npos;
  return n;
}

TEST(GameEventSenderDeliveryTest, EveryEventArrivesOnceWhateverTheEndpointAnswersBeforeA200) {
  struct Case {
    std::vector<int> statuses; // answers to the first posts, then 200
    const char* reason;        // in the one warning
  };
  // The reason belongs to the first status alone. In most cases a different status follows, which
  // must not bring a second warning.
  const Case cases[] = {
      {{301, 302}, "HTTP 301: a redirect, which is not followed"},
      {{307, 308}, "HTTP 307: a redirect, which is not followed"},
      {{401, 403}, "401 Unauthorized"},
      {{404}, "404 Not Found"},
      {{409, 409}, "409 Conflict"},
      {{429, 503}, "429 Too Many Requests"},
      {{503, 500, 502}, "503 Service Unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Declared before the kit, whose server calls it by reference, so that it outlives the server.
    Endpoint endpoint;
    for (int status : c.statuses) endpoint.script.push_back({status, status == 429 ? "1" : ""});
    Kit kit(endpoint);
    GameEventSender& sender = kit.Start();
    for (int i = 0; i < 5; ++i) sender.SendEvent("e", std::to_string(i));
    ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce(Numbers(0, 5)); }));
    // The endpoint stores a batch before the sender has handled the answer. Only an empty storage
    // shows that the sender has taken note of it, so the counts and log lines are checked after
    // this.
    ASSERT_TRUE(kit.PumpUntil([&] { return kit.Stored().empty(); }));
    // One post for each failure and one that succeeds: {503, 500, 502} takes four. The 6 events in
    // the log line are the five sent here and app_ids.
    EXPECT_EQ(endpoint.Posts().size(), c.statuses.size() + 1);
    // One warning with the reason, quiet retries, one line on recovery.
    EXPECT_EQ(CountLines(kit.log, "[GameEventSender] delivery is failing"), 1);
    EXPECT_TRUE(kit.log.Contains(c.reason));
    EXPECT_TRUE(kit.log.Contains("[GameEventSender] delivered 6 events after " +
                                 std::to_string(c.statuses.size()) + " failed posts"));
  }
}

TEST(GameEventSenderDeliveryTest, Only400And422DropABatchWithAWarningAndTheNextStartsFresh) {
  for (int status : {400, 422}) {
    SCOPED_TRACE(status);
    Endpoint endpoint;
    // The 503 comes first so that the refused batch is already one that is being retried. Once
    // these two answers are used up, the endpoint answers 200.
    endpoint.script = {{503, "1"}, {status, ""}};
    Kit kit(endpoint);
    GameEventSender& sender = kit.Start();
    sender.SendEvent("e", "dropped");
    ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Posts().size() >= 2; }));
    ASSERT_TRUE(kit.PumpUntil([&] { return kit.Stored().empty(); }));
    EXPECT_TRUE(
        kit.log.Contains("[GameEventSender] the endpoint refused a batch of 2 events (HTTP/1.1 " +
                         std::to_string(status)));
    sender.SendEvent("e", "next");
    // This also requires that nothing else was stored, so it would fail if "dropped" had arrived
    // after all.
    ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce({"next"}); }));
  }
}

TEST(GameEventSenderDeliveryTest, ThreeThousandOnlineEventsAndAPauseLoseNoneAndGoInFullBatches) {
  Endpoint endpoint;
  Kit kit(endpoint);
  GameEventSender& sender = kit.Start();
  // No frame runs during the loop, so all events are waiting when the pause comes: 3000 and
  // app_ids make 3001.
  for (int i = 0; i < 3000; ++i) sender.SendEvent("e", std::to_string(i));
  kit.engine->RaisePause(true);
  EXPECT_EQ(kit.Stored().size(), 3001u);
  EXPECT_FALSE(kit.log.Contains("dropped"));
  kit.engine->RaisePause(false);
  // Full batches wait for no debounce: all are out within a few frames of each other.
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce(Numbers(0, 3000)); }));
  const auto posts = endpoint.Posts();
  // 3001 events in batches of at most 500 take six full posts and one with a single event.
  ASSERT_EQ(posts.size(), 7u);
  for (const auto& body : posts) {
    EXPECT_LE(json::parse(body).at("events").size(), 500u);
    EXPECT_LE(body.size(), 512u * 1024);
  }
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.Stored().empty(); }));
}

TEST(GameEventSenderDeliveryTest, BehindALongRetryAfterTheBacklogKeepsTheCapAtEveryMoment) {
  Endpoint endpoint;
  endpoint.answer = [](auto&, size_t) { return Endpoint::Answer{503, "60"}; };
  Kit kit(endpoint);
  GameEventSender& sender = kit.Start();
  // Lets app_ids go out alone, so that the batch held back for 60 seconds has exactly one event.
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Posts().size() == 1; }));
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.log.Contains("delivery is failing"); }));
  size_t most = 0;
  for (int frame = 0; frame < 100; ++frame) {
    // 100 frames of 20 events give the values 0 to 1999. Together they cover less than two seconds
    // of engine time, far short of the 60 asked for.
    for (int i = 0; i < 20; ++i) sender.SendEvent("e", std::to_string(frame * 20 + i));
    kit.Frames(1);
    if (frame % 10 == 9) most = std::max(most, kit.Stored().size());
  }
  // The batch waiting for its retry, and the 500 newest behind it.
  EXPECT_EQ(most, 501u);
  const auto stored = kit.Stored();
  // Index 0 is the batch waiting for its retry. Behind it are the newest 500 of the 2000 values,
  // 1500 to 1999.
  EXPECT_EQ(stored[1].at("value"), "1500");
  EXPECT_EQ(stored.back().at("value"), "1999");
  EXPECT_EQ(endpoint.Posts().size(), 1u) << "Retry-After: 60 is honoured";
  EXPECT_EQ(CountLines(kit.log, "delivery is failing"), 1);
  EXPECT_TRUE(kit.log.Contains("of the oldest waiting events dropped"));
  // The journal is folded as it grows: the files stay small.
  const auto bytes = std::filesystem::file_size(GameEventStorage::EventStorageFilePath()) +
                     std::filesystem::file_size(GameEventStorage::JournalFilePath());
  EXPECT_LT(bytes, 2u * 1024 * 1024);
}

TEST(GameEventSenderDeliveryTest, A413SplitsTheBatchAndAnEventTooLargeAloneIsDroppedByItsType) {
  Endpoint endpoint;
  // Takes at most three events a post, and never the large one.
  endpoint.answer = [](const httplib::Request& req, size_t) {
    const auto events = json::parse(req.body).at("events");
    const bool large = req.body.find("large_event") != std::string::npos;
    return Endpoint::Answer{events.size() > 3 || large ? 413 : 200, ""};
  };
  Kit kit(endpoint);
  GameEventSender& sender = kit.Start();
  // With app_ids, eleven events wait. A batch of them all gets a 413, and only parts of at most
  // three without the large event are taken.
  for (int i = 0; i < 4; ++i) sender.SendEvent("e", std::to_string(i));
  sender.SendEvent("large_event", std::string(100000, 'L'));
  for (int i = 4; i < 9; ++i) sender.SendEvent("e", std::to_string(i));
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce(Numbers(0, 9)); }));
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.Stored().empty(); }));
  EXPECT_TRUE(kit.log.Contains("[GameEventSender] the endpoint refused an event \"large_event\" "
                               "as too large (HTTP/1.1 413 Payload Too Large); dropped"));
  EXPECT_FALSE(kit.log.Contains("delivery is failing")) << "a split is no failure";
}

TEST(GameEventSenderDeliveryTest, InvalidUtf8GoesAsReplacementCharactersAndSpoilsNoBatch) {
  Endpoint endpoint;
  Kit kit(endpoint);
  GameEventSender& sender = kit.Start();
  sender.SendEvent("e", "good");
  // 0xff is never valid in UTF-8, and 0xc3 opens a two-byte sequence that "(" cannot complete.
  // Each becomes one U+FFFD, the bytes EF BF BD, and the "(" itself is kept.
  sender.SendEvent("e", "bad\xff\xc3(end");
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Stored().size() == 2; }));
  EXPECT_TRUE(endpoint.HasEachOnce({"good", "bad\xEF\xBF\xBD\xEF\xBF\xBD(end"}));
}

// Files without read permission cannot be read, as a permission or an I/O error makes a read
// fail: also for root, whose override of file permissions this thread gives up for the scope.
class NoPermissionOverride {
public:
  // For a user other than root there is nothing to give up: dropped_ stays false and Restore does
  // nothing.
  NoPermissionOverride() {
    if (::geteuid() != 0) return;
    ::syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Only the effective set is lowered. The capabilities stay in the permitted set, which is what
    // lets Restore raise them again. Both have low numbers, so they lie in the first of the two
    // 32-bit words.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~NoPermissionOverride() { Restore(); }
  void Restore() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    dropped_ = false;
  }

private:
  // Version 3 of the interface takes two data structs, hence the arrays of two. Pid 0 means the
  // calling thread, so threads already running keep their capabilities.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// Tries a real open, since the mode bits alone do not tell whether a privileged thread would be
// refused.
bool Readable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

TEST(GameEventSenderDeliveryTest, AnUnreadableButIntactFileIsLeftInPlaceAndReadAgainLater) {
  Endpoint endpoint;
  Kit kit(endpoint);
  std::filesystem::create_directories(DataFolder::persistentDataPath());
  GameEventStorage().SaveEvents(
      {Event::Builder("e", "stored-0").Build(), Event::Builder("e", "stored-1").Build()});
  const std::string idPath = tulvex::InstallationIdProvider::InstallationIdFilePath();
  AtomicFile::Write(idPath, nrbf::Documents::WriteString("the-installation-id"));
  // Taken while the file can still be read, for the comparison after the permissions are back.
  const auto fileBefore = AtomicFile::Read(GameEventStorage::EventStorageFilePath());
  {
    NoPermissionOverride asAUser;
    const std::string eventsPath = GameEventStorage::EventStorageFilePath();
    // Changing the mode needs ownership of the file, not the capabilities given up above, so the
    // same thread can set it back to 0644 later.
    for (const std::string* path : {&eventsPath, &idPath}) ::chmod(path->c_str(), 0);
    ASSERT_FALSE(Readable(eventsPath) || Readable(idPath)) << "cannot make a file unreadable";
    GameEventSender& sender = kit.Start();
    EXPECT_TRUE(kit.log.Contains("[GameEventSender] the event file cannot be read"));
    EXPECT_TRUE(kit.log.Contains("[InstallationIdProvider]"));
    // The sender must go on under another id here, while the stored one has to survive untouched,
    // as checked below.
    EXPECT_NE(sender.InstallationId(), "the-installation-id");
    sender.SendEvent("e", "new");
    ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce({"new"}); }));
    kit.Frames(10);
    for (const std::string* path : {&eventsPath, &idPath}) ::chmod(path->c_str(), 0644);
  }
  // Both files as they were: neither moved aside nor written over.
  EXPECT_EQ(AtomicFile::Read(idPath), nrbf::Documents::WriteString("the-installation-id"));
  for (auto& entry : std::filesystem::directory_iterator(DataFolder::persistentDataPath()))
    EXPECT_EQ(entry.path().string().find("damaged"), std::string::npos) << entry.path();
  // Compared before any further frames are pumped, because after those the sender may rewrite the
  // file with the stored events joined in.
  EXPECT_EQ(AtomicFile::Read(GameEventStorage::EventStorageFilePath()), fileBefore);
  // Readable again: its events join and go, within the retry's few seconds.
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce({"new", "stored-0", "stored-1"}); }));
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.Stored().empty(); }));
  EXPECT_TRUE(kit.log.Contains("[GameEventSender] the event file can be read again: 2 stored"));
}

// Writes that would make a file larger than a few bytes fail, as on a full disk.
class FullDisk {
public:
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error instead, as the sender would see on a full disk. Only
  // the soft limit is lowered, to 16 bytes, so that an unprivileged process can raise it again.
  // The limit holds for the whole process, whichever thread writes.
  FullDisk() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~FullDisk() { Release(); }
  // The limit goes up before the old handler returns; in the other order a write in between could
  // end the process. The flag lets a test release early and makes the destructor's call do
  // nothing.
  void Release() {
    if (released_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
    released_ = true;
  }

private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
  bool released_ = false;
};

TEST(GameEventSenderDeliveryTest, AFullDiskWhileOnlineDoesNotStopDeliveryAndWritingResumes) {
  Endpoint endpoint;
  Kit kit(endpoint);
  GameEventSender& sender = kit.Start();
  // Waits for the app_ids post, so that the sender is known to be online and posting before writes
  // begin to fail.
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Posts().size() == 1; }));
  {
    FullDisk full;
    for (int i = 0; i < 3; ++i) sender.SendEvent("e", std::to_string(i));
    EXPECT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce(Numbers(0, 3)); }));
    sender.SendEvent("e", "3");
    kit.Frames(2);
    full.Release();
  }
  // Four events were sent under the limit, yet the warning may appear only once.
  EXPECT_EQ(CountLines(kit.log, "[GameEventSender] cannot write the event file"), 1);
  // Within the retry's few seconds the file holds the outbox again: here, the event that waits.
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.log.Contains("the event file is written again"); }));
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.HasEachOnce(Numbers(0, 4)); }));
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.Stored().empty(); }));
  sender.SendEvent("e", "4");
  kit.Frames(1);
  EXPECT_EQ(kit.Stored().size(), 1u) << "written ahead again";
}

} // namespace

#endif

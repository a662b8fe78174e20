// What the sender leaves in the event file and sends when the run is cut short or ends: the file
// alone lags the accepted events by a bounded time, a post in flight is waited for at a pause and
// at the quit, what waits is sent at the quit, and the backlog stays bounded while a post is out.
#include <gtest/gtest.h>

// The test server needs the cpp-httplib library and its build options (from pkg-config).
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "Tulvex/GameEvent/Sender/EndpointKit.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/net/Reachability.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileWriter.h"

using namespace platform;
using kittest::Endpoint;
using kittest::Kit;
using nlohmann::json;
using tulvex::Event;
using tulvex::GameEventSender;
using tulvex::GameEventStorage;

namespace {

// The types of the events in the event file alone, as a reader that knows only its layout sees
// them: the journal beside it is not read.
std::vector<std::string> TypesInTheFileAlone() {
  FileWriter::Shared().Drain();
  const auto events =
      GameEventStorage::DecodeEvents(AtomicFile::Read(GameEventStorage::EventStorageFilePath()));
  std::vector<std::string> types;
  const json batch = json::parse(Event::ToJson(events));
  for (auto& e : batch.at("events")) types.push_back(e.at("event_type"));
  return types;
}

using Types = std::vector<std::string>;

TEST(GameEventSenderDurabilityTest, TheEventFileAloneLagsAnAcceptedEventByLessThanAMinute) {
  Endpoint endpoint;
  Kit kit(endpoint);
  Reachability::SetOverride(NetworkReachability::NotReachable);
  GameEventSender& sender = kit.Start();
  kit.Frames(1);
  sender.SendEvent("first", "");
  // The journal holds it at once; the file alone gets it before a minute has passed, and not
  // with every event (the journal is there to spare the rewrites).
  kit.Frames(60 * 50);
  EXPECT_EQ(TypesInTheFileAlone(), Types{});
  sender.SendEvent("second", "");
  kit.Frames(60 * (GameEventSender::SecondsTheFileLags - 50) - 1);
  EXPECT_EQ(TypesInTheFileAlone(), (Types{"app_ids", "first", "second"}));
  // A pause and a quit leave the file complete.
  sender.SendEvent("third", "");
  kit.engine->RaisePause(true);
  EXPECT_EQ(TypesInTheFileAlone(), (Types{"app_ids", "first", "second", "third"}));
  kit.engine->RaisePause(false);
  sender.SendEvent("fourth", "");
  kit.Frames(1);
  kit.engine->RaiseQuit();
  EXPECT_EQ(TypesInTheFileAlone(), (Types{"app_ids", "first", "second", "third", "fourth"}));
  EXPECT_TRUE(endpoint.Posts().empty());
}

// The events of every post the endpoint saw, by post.
std::vector<size_t> PostSizes(Endpoint& endpoint, size_t from = 0) {
  std::vector<size_t> sizes;
  const auto posts = endpoint.Posts();
  for (size_t i = from; i < posts.size(); ++i)
    sizes.push_back(json::parse(posts[i]).at("events").size());
  return sizes;
}

int Dropped(const testsupport::LogCapture& log) {
  int dropped = 0;
  for (const auto& text : log.texts())
    if (auto at = text.find(" of the oldest waiting events dropped"); at != std::string::npos)
      dropped += std::stoi(text.substr(text.rfind(' ', at - 1) + 1));
  return dropped;
}

TEST(GameEventSenderDurabilityTest, WhileAPostIsOutTheBacklogStaysBoundedAndDropsAreCounted) {
  Endpoint endpoint;
  endpoint.holdMs = 1500; // each post held, as an endpoint that answers at its time-out
  Kit kit(endpoint);
  kit.Start();
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.net->activeCount() > 0; }));
  size_t most = 0;
  for (int frame = 0; frame < 100; ++frame) {
    for (int i = 0; i < 20; ++i) kit.sender->SendEvent("e", std::to_string(frame * 20 + i));
    kit.Frames(1);
    if (frame % 10 == 9) most = std::max(most, kit.Stored().size());
  }
  // The batch out (app_ids) and at most 500 behind it.
  EXPECT_LE(most, 1u + GameEventSender::MaximumNumberOfEventsPersisted);
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.Stored().empty(); }, 30));
  endpoint.holdMs = 0;
  // What was not dropped arrived once; what was dropped is counted in the log.
  EXPECT_EQ(endpoint.Stored().size() + static_cast<size_t>(Dropped(kit.log)), 2000u)
      << ::testing::PrintToString(kit.log.texts());
  for (const auto& [value, times] : endpoint.Stored()) EXPECT_EQ(times, 1) << value;
}

TEST(GameEventSenderDurabilityTest, AfterA413TheBatchSizeGrowsBackOncePostsSucceed) {
  Endpoint endpoint;
  // The three posts after the set-up's are refused as too large, whatever their size.
  endpoint.answer = [](const httplib::Request&, size_t post) {
    return Endpoint::Answer{post >= 1 && post <= 3 ? 413 : 200, ""};
  };
  Kit kit(endpoint);
  GameEventSender& sender = kit.Start();
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Posts().size() == 1 && kit.Stored().empty(); }));
  for (int i = 0; i < 600; ++i) sender.SendEvent("e", std::to_string(i));
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Stored().size() == 600; }, 30));
  // Answered: no post out, so the next burst waits whole (with one out, the cap would hold).
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.net->activeCount() == 0 && kit.Stored().empty(); }));
  kit.Frames(1);
  const size_t before = endpoint.Posts().size();
  for (int i = 600; i < 2600; ++i) sender.SendEvent("e", std::to_string(i));
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Stored().size() == 2600; }, 30))
      << endpoint.Stored().size() << ::testing::PrintToString(PostSizes(endpoint))
      << ::testing::PrintToString(kit.log.texts());
  const auto later = PostSizes(endpoint, before);
  // Back to full batches within a few posts, not one event per post for the rest of the run.
  EXPECT_LE(later.size(), 6u) << ::testing::PrintToString(later);
  EXPECT_EQ(*std::max_element(later.begin(), later.end()), 500u) << ::testing::PrintToString(later);
  for (const auto& [value, times] : endpoint.Stored()) EXPECT_EQ(times, 1) << value;
}

TEST(GameEventSenderDurabilityTest, AtTheQuitTheAnswerInFlightAndWhatWaitsAreSentWithinAMoment) {
  struct Case {
    const char* what;
    int holdMs;      // the endpoint's time to answer
    double quitWait; // the setting
    bool postOut;    // a post is in flight at the quit (else the events wait their debounce)
    bool online;     // at the quit
    bool delivered;  // the events reached the endpoint by the end of the quit
  };
  const Case cases[] = {
      {"a post in flight, answered within the wait", 300, 1, true, true, true},
      {"a post in flight, answered after the wait", 3000, 1, true, true, false},
      {"events in their debounce", 0, 1, false, true, true},
      {"events in their debounce, slow endpoint", 400, 1, false, true, true},
      {"no wait set", 300, 0, true, true, false},
      {"offline: stored as they are", 0, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Endpoint endpoint;
    Kit kit(endpoint, json{{"QuitWaitSeconds", c.quitWait}});
    GameEventSender& sender = kit.Start();
    ASSERT_TRUE(
        kit.PumpUntil([&] { return endpoint.Posts().size() == 1 && kit.Stored().empty(); }));
    endpoint.holdMs = c.holdMs;
    sender.SendEvent("end_level", "last");
    if (c.postOut) {
      ASSERT_TRUE(kit.PumpUntil([&] { return kit.net->activeCount() > 0; }));
    }
    if (!c.online) Reachability::SetOverride(NetworkReachability::NotReachable);
    const auto start = std::chrono::steady_clock::now();
    kit.engine->RaiseQuit();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LE(took, c.quitWait + 0.5);
    EXPECT_EQ(endpoint.Stored().count("last") == 1, c.delivered);
    // Delivered is recorded: the file keeps what was not, for the next start.
    EXPECT_EQ(kit.Stored().size(), c.delivered ? 0u : 1u);
    EXPECT_EQ(std::filesystem::exists(GameEventStorage::UnansweredBatchFilePath()),
              !c.delivered && c.postOut);
    endpoint.holdMs = 0;
  }
}

TEST(GameEventSenderDurabilityTest, APauseWaitsForTheAnswerInFlightAndRecordsIt) {
  Endpoint endpoint;
  Kit kit(endpoint);
  GameEventSender& sender = kit.Start();
  ASSERT_TRUE(kit.PumpUntil([&] { return endpoint.Posts().size() == 1 && kit.Stored().empty(); }));
  endpoint.holdMs = 300;
  sender.SendEvent("e", "paused");
  ASSERT_TRUE(kit.PumpUntil([&] { return kit.net->activeCount() > 0; }));
  kit.engine->RaisePause(true);
  EXPECT_EQ(endpoint.Stored().count("paused"), 1u);
  EXPECT_TRUE(kit.Stored().empty()) << "a kill now would post it again";
  kit.engine->RaisePause(false);
  endpoint.holdMs = 0;
  kit.Frames(200);
  EXPECT_EQ(endpoint.Posts().size(), 2u);
}

// The event file restored from an older copy under a later journal: the next start sends the
// journal's events the file lacks, once each, and says so once.
TEST(GameEventSenderDurabilityTest, AJournalOverARestoredFileHasItsEventsSentAtTheNextStart) {
  std::vector<uint8_t> olderFile, journal;
  {
    Endpoint unused;
    Kit kit(unused);
    Reachability::SetOverride(NetworkReachability::NotReachable);
    GameEventSender& sender = kit.Start();
    kit.Frames(1);
    FileWriter::Shared().Drain();
    olderFile = AtomicFile::Read(GameEventStorage::EventStorageFilePath());
    sender.SendEvent("e", "a");
    kit.engine->RaisePause(true); // folded: the file now holds a
    kit.engine->RaisePause(false);
    sender.SendEvent("e", "b");
    sender.SendEvent("e", "c");
    kit.Frames(1);
    FileWriter::Shared().Drain();
    journal = AtomicFile::Read(GameEventStorage::JournalFilePath());
  }
  Endpoint endpoint;
  Kit kit(endpoint);
  AtomicFile::Write(GameEventStorage::EventStorageFilePath(), olderFile);
  AtomicFile::Write(GameEventStorage::JournalFilePath(), journal);
  kit.Start();
  ASSERT_TRUE(kit.PumpUntil([&] {
    return endpoint.HasEachOnce({"b", "c"});
  })) << ::testing::PrintToString(endpoint.Stored());
  int said = 0;
  for (const auto& text : kit.log.texts())
    said += text.find("extends another event file") != std::string::npos;
  EXPECT_EQ(said, 1);
}

} // namespace

#endif

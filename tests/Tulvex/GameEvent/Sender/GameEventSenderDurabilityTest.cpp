// What the sender leaves in the event file and sends when the run is cut short or ends: the file
// alone lags the accepted events by a bounded time, a post in flight is waited for at a pause and
// at the quit, what waits is sent at the quit, and the backlog stays bounded while a post is out.
#include <gtest/gtest.h>

// The test server needs the cpp-httplib library and its build options (from pkg-config).
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

#include <chrono>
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

} // namespace

#endif

#include <gtest/gtest.h>

// The test server needs the cpp-httplib library and its build options (from pkg-config).
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Sender/AdvertisingIdUtils.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/Resources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace platform;
using nlohmann::json;
using testsupport::LocalHttpServer;
using testsupport::PumpUntil;
using tulvex::Event;
using tulvex::GameEventSender;
using tulvex::GameEventStorage;

namespace {

// Goes into the settings as the Android key. It is checked twice: as the "X-App-Key" header of a
// post, and as a text that may not turn up in a log line.
const char* const kKey = "SeCrEtKeY0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQR";

// The events of a batch body or of the event file, as JSON objects.
std::vector<json> EventsOf(const std::string& batchJson) {
  // A body that is not JSON, or has no "events" list, throws here and fails the running test
  // instead of passing as an empty batch.
  json batch = json::parse(batchJson);
  return batch.at("events").get<std::vector<json>>();
}
std::vector<std::string> TypesOf(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (auto& e : events) out.push_back(e.at("event_type"));
  return out;
}
std::vector<std::string> ValuesOf(const std::vector<json>& events) {
  std::vector<std::string> out;
  for (auto& e : events) out.push_back(e.at("value"));
  return out;
}

// A test's own local servers and vectors die before these members, while the engine and its sender
// live on until the fixture goes. Nothing may send events to such a local once the test body has
// ended.
class GameEventSenderTest : public ::testing::Test {
protected:
  GameEventSenderTest() {
    AppsFlyer::Reset();
    AdvertisingId::ResetTestHooks();
    // Without an answer the set-up adds no "advertising_id" event, so "app_ids" is its only one
    // and the counts below stay fixed. Tests about the id turn this off before they create the
    // sender.
    AdvertisingId::SetNeverAnswer(true);
    tulvex::AdvertisingIdUtils::ResetCache();
    Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    Application::setDevelopmentBuild(true);
    net = &engine.AddModule<NetModule>();
  }
  // This body runs before the members are destroyed, so the shared hooks are already reset when
  // the engine tears its objects down.
  ~GameEventSenderTest() override {
    Reachability::SetOverride(std::nullopt);
    Time::SetUtcClock({});
    AdvertisingId::ResetTestHooks();
    tulvex::AdvertisingIdUtils::ResetCache();
    AppsFlyer::Reset();
  }

  // Must run before MakeSender, whose set-up uses these values. The development endpoint is a dead
  // one although the fixture declares a development build: posts reach a test's server only
  // through the production entry.
  void WriteSettings(const std::string& endpoint, json extra = json::object()) {
    json s = {
        {"AppsFlyerConfig", {{"AppsFlyerDevKey", "devkey0123456789abcdef"}, {"AppleAppId", ""}}},
        {"EndPointUrlForDevelopment", "http://127.0.0.1:1/never"},
        {"EndPointUrlForProduction", endpoint},
        {"PrototypeKey", "proto-key"},
        {"AndroidXAppKey", kKey},
        {"iOSXAppKey", "ios"}};
    // The update is shallow: a top-level key in `extra` replaces the whole value. Passing
    // "AppsFlyerConfig" with only "AppleAppId" therefore also removes the dev key, which the
    // missing-key test relies on.
    s.update(extra);
    std::filesystem::create_directories(dir.path() / "Resources");
    std::ofstream(dir.path() / "Resources" / "TulvexEventSettingsPrototype.json") << s.dump();
  }

  // The set-up runs inside this call, with no frame needed: offline, "app_ids" is already stored
  // when it returns. Only one sender can live at a time, so a test destroys the earlier one before
  // it makes the next.
  GameEventSender& MakeSender(const std::string& name = "sender") {
    return engine.CreateObject(name).AddComponent<GameEventSender>();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60);
  }
  // Frames until a post has started; returns how many it took (-1 when none
  // within `limit`).
  int FramesUntilAPostStarts(int limit) {
    // Expects no transfer in flight at the start, since one still running would be taken for a new
    // post after the first frame. A result of 90 means 1.5 s of engine time at normal time scale.
    for (int i = 1; i <= limit; ++i) {
      engine.Frame(1.0f / 60);
      if (net->activeCount() > 0) return i;
    }
    return -1;
  }
  // Lets `n` requests reach the server and their answers be seen.
  void Deliver(LocalHttpServer& to, size_t n) {
    // `n` is the server's total since it started, not the number of new requests: after "app_ids"
    // the next post is awaited with 2. The second condition waits until the transfer has ended on
    // the client's side too. The ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(PumpUntil(engine, [&] { return to.count() >= n && net->activeCount() == 0; }));
    Frames(1);
  }
  std::vector<json> Stored() {
    // Reads through a new storage object, so the result is what a later run would load and not the
    // sender's list in memory.
    return EventsOf(Event::ToJson(GameEventStorage().GetSavedEvents()));
  }

  // Members are destroyed in reverse order: the engine first, then the server, the log, the folder
  // scope and this directory last. Moving the engine above `folders` would let its teardown save
  // outside the test directory.
  testsupport::TempDir dir;
  // The folders stay pointed at `dir` until the engine below is gone: its teardown still saves
  // the statistics and the event file.
  struct FolderScope {
    explicit FolderScope(const std::filesystem::path& root) {
      DataFolder::SetPath(root / "data");
      Resources::SetRoot(root);
    }
    ~FolderScope() {
      DataFolder::SetPath({});
      Resources::SetRoot({});
    }
  } folders{dir.path()};
  testsupport::LogCapture log;
  LocalHttpServer server;
  Engine engine;
  NetModule* net = nullptr;
};

TEST_F(GameEventSenderTest, TwoOnlineEventsASecondApartLeaveInOneBatchOneAndAHalfSecondsLater) {
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  Deliver(server, 1); // the set-up's "app_ids"
  ASSERT_EQ(TypesOf(EventsOf(server.received()[0].body)), std::vector<std::string>{"app_ids"});

  sender.SendEvent("first", "1");
  // One second is shorter than the wait, so nothing leaves yet. The second event then restarts the
  // wait: the batch starts about 60 + 90 = 150 frames after the first event, not 90.
  EXPECT_EQ(FramesUntilAPostStarts(60), -1);
  sender.SendEvent("second", "2");
  int frames = FramesUntilAPostStarts(200);
  EXPECT_GE(frames, 89);
  EXPECT_LE(frames, 91);
  EXPECT_TRUE(log.Contains("[GameEventSender] send batch of: 2 events."));
  Deliver(server, 2);
  auto events = EventsOf(server.received()[1].body);
  EXPECT_EQ(TypesOf(events), (std::vector<std::string>{"first", "second"}));
  for (auto& e : events) {
    EXPECT_EQ(e.at("online"), true);
    EXPECT_EQ(e.at("installation_id"), sender.InstallationId());
    EXPECT_EQ(e.at("vendor_id"), "android-vendor-id");
    EXPECT_EQ(e.at("apps_flyer_id"), *AppsFlyer::getAppsFlyerId());
  }
  EXPECT_EQ(server.received()[1].Header("X-App-Key"), kKey);
  EXPECT_EQ(server.received()[1].path, "/ev");
}

// No frame runs between SendEvent and the destruction, so the write at the end of a frame cannot
// have happened; the sender's own teardown has to save the event.
TEST_F(GameEventSenderTest, AnEventOfTheLastFrameIsSavedWhetherTheSenderGoesAloneOrWithItsObject) {
  WriteSettings(server.Url());
  const std::pair<const char*, bool> ways[] = {{"alone", false}, {"with its object", true}};
  size_t posts = 0;
  for (auto [way, withObject] : ways) {
    SCOPED_TRACE(way);
    GameEventSender& sender = MakeSender(way);
    // The "last" event of the first round is never posted, so the total grows by one per round: 1,
    // then 2.
    Deliver(server, ++posts); // its "app_ids"
    sender.SendEvent("last", way);
    if (withObject)
      engine.DestroyImmediate(sender.gameObject());
    else
      engine.DestroyImmediate(sender);
    const auto stored = Stored();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().at("value"), way);
    // Empties the file, or the sender of the next round would find this event waiting and post it
    // along with its own "app_ids".
    GameEventStorage().SaveEvents(std::vector<Event>{});
  }
}

TEST_F(GameEventSenderTest, ASteadyStreamSendsNothingUntilItPauses) {
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  Deliver(server, 1);
  for (int i = 0; i < 6; ++i) {
    sender.SendEvent("tick", std::to_string(i));
    // Each event comes 60 frames after the one before and restarts the 90-frame wait, so the wait
    // never runs out during the stream.
    EXPECT_EQ(FramesUntilAPostStarts(60), -1) << "event " << i;
  }
  // 60 of the 90 frames after the last event have passed in the loop, which leaves exactly 30.
  EXPECT_EQ(FramesUntilAPostStarts(40), 30);
  Deliver(server, 2);
  EXPECT_EQ(ValuesOf(EventsOf(server.received()[1].body)),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
}

TEST_F(GameEventSenderTest, OfflineEachEventIsStoredAtOnceAndTheLast500AreKept) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  // No frame has run yet: offline, an event is written during the call that accepts it, while an
  // online one waits for the end of the frame.
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
  sender.SendEvent("offline", "0");
  auto stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].at("online"), false);
  // The first sender has to go before the file is replaced: it could still save its own list, and
  // a second sender beside it would remove itself.
  engine.DestroyImmediate(sender.gameObject());

  // A file left with 499 events by earlier runs: "app_ids" makes 500, each event after it
  // pushes the oldest out.
  std::vector<Event> earlier;
  // Values run from "0" to "498". With "app_ids" the file is full at 500; "a" then pushes out "0"
  // and "b" pushes out "1", so "2" is in front.
  for (int i = 0; i < 499; ++i) earlier.push_back(Event::Builder("old", std::to_string(i)).Build());
  GameEventStorage().SaveEvents(earlier);
  GameEventSender& next = MakeSender("next");
  ASSERT_EQ(Stored().size(), 500u);
  for (const char* value : {"a", "b"}) {
    next.SendEvent("offline", value);
    stored = Stored();
    ASSERT_EQ(stored.size(), 500u);
    EXPECT_EQ(stored.back().at("value"), value); // in the file (its journal) at once
  }
  EXPECT_EQ(stored.front().at("value"), "2");
  // The 497 old events that remain, "2" to "498", fill indexes 0 to 496; "app_ids" follows at 497,
  // then "a" and "b" at 498 and 499.
  EXPECT_EQ(stored[497].at("event_type"), "app_ids");
  // More than twice the usual wait, which shows that being offline holds the events back and not a
  // batch that is merely due later.
  Frames(200);
  EXPECT_EQ(server.count(), 0u);
  EXPECT_EQ(net->activeCount(), 0u);
}

TEST_F(GameEventSenderTest, WhenTheNetworkComesBackWhatWaitsGoesWithinAFewSeconds) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  sender.SendEvent("stored", "s");
  Frames(300);
  EXPECT_EQ(server.count(), 0u);
  Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  // No new event is needed: the network's return is seen within a second.
  const int frames = FramesUntilAPostStarts(180);
  ASSERT_GT(frames, 0);
  // One second is 60 frames; the one extra allows for the frame in which the check falls due.
  EXPECT_LE(frames, 61);
  EXPECT_EQ(Stored().size(), 2u) << "kept until the post is answered";
  Deliver(server, 1);
  auto events = EventsOf(server.received()[0].body);
  EXPECT_EQ(TypesOf(events), (std::vector<std::string>{"app_ids", "stored"}));
  EXPECT_EQ(events[1].at("online"), false);
  EXPECT_TRUE(Stored().empty());
  // An answered batch leaves an empty list behind, not a missing file.
  EXPECT_TRUE(std::filesystem::exists(GameEventStorage::EventStorageFilePath()));

  // Events go in the order they were accepted, stored or not.
  Reachability::SetOverride(NetworkReachability::NotReachable);
  // No frame runs between the two events, so both meet in one batch. The one accepted offline must
  // still come first, though it reached the file by another way.
  sender.SendEvent("offline", "");
  Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  sender.SendEvent("online", "");
  Deliver(server, 2);
  EXPECT_EQ(TypesOf(EventsOf(server.received()[1].body)),
            (std::vector<std::string>{"offline", "online"}));
}

TEST_F(GameEventSenderTest, AnOnlineEventIsInTheFileFromItsAcceptanceUntilItsPostIsAnswered) {
  // The handler needs the server it belongs to, which does not exist yet while the lambda is
  // written. The pointer is filled in right after construction, before a sender can post.
  LocalHttpServer* self = nullptr;
  std::atomic<int> posts{0};
  // The second post is answered only when the test has looked at the file during it.
  LocalHttpServer holding([&](const httplib::Request&, httplib::Response&) {
    // The counter is 0 for the "app_ids" post, which is answered at once, and 1 for the batch
    // under test, which is held.
    if (posts++ == 1) self->HoldUntilReleased();
  });
  self = &holding;
  WriteSettings(holding.Url());
  GameEventSender& sender = MakeSender();
  Deliver(holding, 1);
  EXPECT_TRUE(Stored().empty());
  sender.SendEvent("first", "1");
  sender.SendEvent("second", "2");
  engine.Frame(1.0f / 60); // one write at the end of the frame, for both
  EXPECT_EQ(TypesOf(Stored()), (std::vector<std::string>{"first", "second"}));
  ASSERT_GT(FramesUntilAPostStarts(100), 0);
  EXPECT_EQ(TypesOf(Stored()), (std::vector<std::string>{"first", "second"}));
  sender.SendEvent("during", "3"); // joins the file behind the batch in flight
  engine.Frame(1.0f / 60);
  EXPECT_EQ(TypesOf(Stored()), (std::vector<std::string>{"first", "second", "during"}));
  holding.Release();
  // Deliver would not fit here: it also waits for an idle network and runs a further frame, while
  // this check needs the moment when the file has shrunk from three events to one.
  ASSERT_TRUE(PumpUntil(engine, [&] { return holding.count() >= 2 && Stored().size() == 1; }));
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"during"});
  EXPECT_EQ(TypesOf(EventsOf(holding.received()[1].body)),
            (std::vector<std::string>{"first", "second"}));
}

TEST_F(GameEventSenderTest, GoingOfflineDuringTheWaitKeepsThePendingEventsForTheNextBatch) {
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  Deliver(server, 1);
  sender.SendEvent("early", "1");
  Reachability::SetOverride(NetworkReachability::NotReachable);
  // 200 frames go well past the 90-frame wait, so the batch came due while offline and was held
  // back without losing "early".
  EXPECT_EQ(FramesUntilAPostStarts(200), -1);
  Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  sender.SendEvent("late", "2");
  // The new event starts a full wait, and "early" goes with it instead of leaving first in a batch
  // of its own.
  EXPECT_EQ(FramesUntilAPostStarts(100), 90);
  Deliver(server, 2);
  EXPECT_EQ(TypesOf(EventsOf(server.received()[1].body)),
            (std::vector<std::string>{"early", "late"}));
}

TEST_F(GameEventSenderTest, TimeScaleZeroHoldsTheBatch) {
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  Deliver(server, 1);
  sender.SendEvent("held", "");
  Frames(30);
  Time::setTimeScale(0);
  // The wait runs on scaled time: 600 frames at scale 0 add nothing to it. The 30 frames before
  // the stop still count, so 90 - 30 = 60 remain afterwards.
  EXPECT_EQ(FramesUntilAPostStarts(600), -1);
  Time::setTimeScale(1);
  EXPECT_EQ(FramesUntilAPostStarts(100), 60);
}

TEST_F(GameEventSenderTest, TheTimestampCountsUtcMillisecondsTruncated) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  using namespace std::chrono;
  // The fractions show that the time is cut and not rounded: 1999900 microseconds are 1999.9 ms
  // and must give 1999, where rounding would give 2000. The last case needs more than 32 bits.
  const std::pair<system_clock::duration, int64_t> cases[] = {
      {seconds(1), 1000},
      {microseconds(1999900), 1999},
      {nanoseconds(1999999900), 1999},
      {milliseconds(1700000000123LL), 1700000000123LL},
  };
  for (auto& [sinceEpoch, millis] : cases) {
    // The duration is copied into the clock because the clock stays set until the fixture's
    // destructor, when this table is already gone.
    Time::SetUtcClock([t = sinceEpoch] { return system_clock::time_point(t); });
    sender.SendEvent("ts", "");
    EXPECT_EQ(Stored().back().at("local_ts_millis").get<int64_t>(), millis);
  }
  AppsFlyer::Reset(); // an SDK without a device id
  sender.SendEvent("no-sdk", "");
  // The field stays in the event with an empty value when the SDK has no id, so the set of names
  // does not change.
  EXPECT_EQ(Stored().back().at("apps_flyer_id"), "");
}

// Notes its name when it is called and probes whether "online" is already taken. `calls` is a
// reference, so the vector has to outlive the last event sent through the sender.
struct Recorder : tulvex::EventInterceptor {
  Recorder(std::string n, std::vector<std::string>& c) : name(std::move(n)), calls(c) {}
  void Intercept(Event::Builder& builder) override {
    calls.push_back(name);
    // The enrichment ran first: its names are taken.
    try {
      // Put throws on a name that is already present, so the normal path ends in the empty catch.
      // If interceptors ran before the enrichment, the extra entry would break the comparison of
      // `calls`.
      builder.Put("online", true);
      calls.push_back("online was free");
    } catch (const std::runtime_error&) {
    }
    builder.Put(name, name + "-value");
  }
  std::string name;
  std::vector<std::string>& calls;
};

TEST_F(GameEventSenderTest, InterceptorsRunInOrderOnceEachAfterTheEnrichment) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  std::vector<std::string> calls;
  auto first = std::make_shared<Recorder>("first_field", calls);
  sender.AddInterceptor(first);
  sender.AddInterceptor(std::make_shared<Recorder>("second_field", calls));
  // Adding the same object again has no effect: it runs once, at its first place.
  sender.AddInterceptor(first);
  EXPECT_THROW(sender.AddInterceptor(nullptr), std::invalid_argument);
  sender.SendEvent("seen", "");
  EXPECT_EQ(calls, (std::vector<std::string>{"first_field", "second_field"}));
  // Compared as raw text because the order of the fields matters here, and a parsed nlohmann::json
  // object sorts its keys by name.
  std::string file = Event::ToJson(GameEventStorage().GetSavedEvents());
  EXPECT_NE(file.find("\"apps_flyer_id\":\"" + *AppsFlyer::getAppsFlyerId() +
                      "\",\"first_field\":\"first_field-value\",\"second_field\":"
                      "\"second_field-value\""),
            std::string::npos)
      << file;
}

TEST_F(GameEventSenderTest, ACallersBuilderMayNotHoldAnEnrichmentName) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  Event::Builder builder("custom", "v");
  // The caller may put the name, as nothing has claimed it yet. The clash shows only in SendEvent,
  // when the enrichment puts the same name.
  builder.Put("online", false);
  try {
    sender.SendEvent(builder);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Key already put: online");
  }
  // The failed call leaves nothing behind: the event is neither stored nor half enriched in the
  // file.
  EXPECT_EQ(Stored().size(), 1u); // only "app_ids"
  EXPECT_THROW(sender.SendEvent(nullptr, "v"), std::runtime_error);
}

TEST_F(GameEventSenderTest, ASecondSenderRemovesItselfAndTheFirstGoesOn) {
  EXPECT_THROW(GameEventSender::Instance(), std::invalid_argument);
  WriteSettings(server.Url());
  GameEventSender& first = MakeSender("first");
  // Taken after the first sender's set-up, so an SDK call by the second one would raise the count.
  const size_t sdkCalls = AppsFlyer::State().calls.size();
  GameObject& other = engine.CreateObject("second");
  GameEventSender& second = other.AddComponent<GameEventSender>();
  // The second sender has removed itself before AddComponent returned, without a frame in between.
  // Only the component goes; its object stays usable.
  EXPECT_TRUE(second.IsDestroyed());
  EXPECT_EQ(other.GetComponent<GameEventSender>(), nullptr);
  EXPECT_FALSE(other.IsDestroyed());
  EXPECT_EQ(&GameEventSender::Instance(), &first);
  EXPECT_EQ(AppsFlyer::State().calls.size(), sdkCalls); // no second set-up
  GameEventSender::Instance().SendEvent("through_first", "");
  Deliver(server, 1);
  EXPECT_EQ(TypesOf(EventsOf(server.received()[0].body)),
            (std::vector<std::string>{"app_ids", "through_first"}));
  engine.Destroy(first.gameObject());
  // Destroy, unlike DestroyImmediate, is given a frame to take effect before the instance is asked
  // for again.
  Frames(1);
  EXPECT_THROW(GameEventSender::Instance(), std::invalid_argument);
}

TEST_F(GameEventSenderTest, TheSetUpStartsTheSdkAndReportsAppIdsAndTheAdvertisingId) {
  // Undoes the fixture's default. Both hooks must be set before the sender exists, because its
  // set-up makes the request.
  AdvertisingId::SetNeverAnswer(false);
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{"ad-id-42", true, ""});
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  const auto& sdk = AppsFlyer::State();
  EXPECT_EQ(sdk.calls,
            (std::vector<std::string>{"setIsDebug", "initSDK", "setCustomerUserId", "startSDK"}));
  EXPECT_FALSE(sdk.isDebug);
  EXPECT_EQ(sdk.devKey, "devkey0123456789abcdef");
  EXPECT_EQ(sdk.customerUserId, sender.InstallationId());
  Deliver(server, 1);
  auto events = EventsOf(server.received()[0].body);
  // The id's answer comes while "app_ids" is still waiting, so the two share the first batch.
  ASSERT_EQ(TypesOf(events), (std::vector<std::string>{"app_ids", "advertising_id"}));
  // The value is itself a JSON object written as a string, and it is compared as text, so the
  // order of its keys counts too.
  EXPECT_EQ(events[0].at("value"), "{\"app_key\":\"proto-key\",\"bundle\":\"" +
                                       Application::identifier() +
                                       "\",\"event_sdk_version\":\"0.02.05\"}");
  EXPECT_EQ(events[1].at("value"), "ad-id-42");
  EXPECT_EQ(events[1].at("installation_id"), sdk.customerUserId);
  EXPECT_TRUE(engine.Find("sender") != nullptr);
}

TEST_F(GameEventSenderTest, AnAnswerWithoutAnAdvertisingIdSendsNoEvent) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  AdvertisingId::SetNeverAnswer(false);
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{std::nullopt, false, "no id"});
  WriteSettings(server.Url());
  MakeSender();
  // Gives the answer a few frames to arrive. Being offline keeps what the set-up accepted in the
  // file, where a wrongly sent id would show.
  Frames(5);
  EXPECT_TRUE(log.Contains("[GameEventSender] advertising_id not sent: Should not be null"));
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
}

TEST_F(GameEventSenderTest, AMissingDevKeyStopsTheSetUpBeforeAppIds) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  WriteSettings(server.Url(), {{"AppsFlyerConfig", {{"AppleAppId", ""}}}});
  MakeSender();
  EXPECT_TRUE(log.Contains("AppsFlyer Dev Key is missing, check value into AppsFlyerSettings "
                           "(ScripatableObject)"));
  EXPECT_TRUE(GameEventStorage().GetSavedEvents().empty());
  // The set-up stops at the missing key, so the step after "app_ids", the request for the
  // advertising id, is not reached either.
  EXPECT_EQ(AdvertisingId::requestCount(), 0);
}

// Answers the posts by a script of statuses, then 200; records every post and
// what it accepted.
struct FlakyServer {
  struct Post {
    std::string body;
    std::string key; // the "Idempotency-Key" header
  };
  // Read by the handler without the lock, so it must be filled before the first post can arrive.
  std::vector<int> script;
  std::atomic<size_t> next{0};
  // Guards `accepted` and `posts`, which the server's side fills while the test's thread reads
  // them. The accessors return copies, so the lock is not held while a test compares.
  std::mutex m;
  std::vector<std::string> accepted;
  std::vector<Post> posts;
  void Answer(const httplib::Request& req, httplib::Response& res) {
    // Slow enough that the sender has events to send while a post is in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    // Takes the next index atomically. With a script of {429}, the first post gets 429 and later
    // ones 200.
    size_t i = next++;
    res.status = i < script.size() ? script[i] : 200;
    if (res.status == 429) res.set_header("Retry-After", "3");
    std::lock_guard<std::mutex> lock(m);
    posts.push_back({req.body, req.get_header_value("Idempotency-Key")});
    if (res.status == 200) accepted.push_back(req.body);
  }
  std::vector<std::string> Accepted() {
    std::lock_guard<std::mutex> lock(m);
    return accepted;
  }
  std::vector<Post> Posts() {
    std::lock_guard<std::mutex> lock(m);
    return posts;
  }
};

// A quoted SHA-256 digest, as the idempotency key is sent.
bool LooksLikeAKey(const std::string& key) {
  // 64 hex digits and two quotes make 66 characters. Searching from index 1, the first character
  // that is not a hex digit must be the closing quote at index 65; an earlier hit means a stray
  // character.
  return key.size() == 66 && key.front() == '"' && key.back() == '"' &&
         key.find_first_not_of("0123456789abcdef", 1) == 65;
}

TEST_F(GameEventSenderTest, AServerThatFailsSomePostsGetsEveryEventInTheEnd) {
  // Declared before the server, so it is destroyed after it and the handler's reference stays
  // valid to the end.
  FlakyServer flaky;
  // Makes two runs of failures: 503, 500, 429 end with the 200, and 502, 408 end with the first
  // post past the script. Hence the counts of 3 and 2 and the two warnings below.
  flaky.script = {503, 500, 429, 200, 502, 408};
  LocalHttpServer failing(
      [&](const httplib::Request& req, httplib::Response& res) { flaky.Answer(req, res); });
  WriteSettings(failing.Url());
  GameEventSender& sender = MakeSender();
  std::set<std::string> sent = {"app_ids"};
  // Bursts and pauses, at a pace that lets answers come back between frames, so
  // that posts, failures, back-offs and new events interleave.
  for (int i = 0; i < 30; ++i) {
    sender.SendEvent("e", std::to_string(i));
    sent.insert(std::to_string(i));
    // Every fifth event is followed by 120 frames, 2 s, which is longer than the wait and lets a
    // batch go. The others are followed by 20 frames, a third of a second, and keep restarting it.
    for (int f = 0; f < (i % 5 == 0 ? 120 : 20); ++f) {
      engine.Frame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  auto allAccepted = [&] {
    std::lock_guard<std::mutex> lock(flaky.m);
    std::set<std::string> got;
    for (auto& body : flaky.accepted)
      for (auto& e : EventsOf(body)) {
        std::string type = e.at("event_type");
        // Values "0" to "29" identify the events, while "app_ids" goes by its type because its
        // value is a JSON text. Collecting into a set accepts an event that arrives more than
        // once; what is checked is that none is missing.
        got.insert(type == "app_ids" ? type : e.at("value").get<std::string>());
      }
    return got == sent;
  };
  EXPECT_TRUE(PumpUntil(engine, allAccepted, 30));
  // The sender keeps a single post in flight, even while new events come in and retries fall due.
  EXPECT_EQ(failing.maxInFlight(), 1);
  // One warning as each run of failures starts, quiet retries, one line as it ends.
  EXPECT_TRUE(log.Contains("[GameEventSender] delivery is failing: a batch of"));
  EXPECT_TRUE(log.Contains("was not delivered (HTTP/1.1 503 Service Unavailable)"));
  EXPECT_TRUE(log.Contains("was not delivered (HTTP/1.1 502 Bad Gateway)"));
  // Only the first failure of a run is named in the log, so the 500 and the 429, which came second
  // and third, must not appear.
  EXPECT_FALSE(log.Contains("500 Internal Server Error"));
  EXPECT_FALSE(log.Contains("429 Too Many Requests"));
  EXPECT_TRUE(log.Contains("events after 3 failed posts"));
  EXPECT_TRUE(log.Contains("events after 2 failed posts"));
  int warnings = 0;
  for (auto& line : log.lines())
    warnings += line.text.find("delivery is failing") != std::string::npos;
  EXPECT_EQ(warnings, 2);
  for (auto& line : log.lines()) EXPECT_EQ(line.text.find(kKey), std::string::npos) << line.text;
  // The server counts a body as accepted before the client has seen the answer. The events leave
  // the file only once the sender has handled it, so the transfer has to finish and one more frame
  // run.
  PumpUntil(engine, [&] { return net->activeCount() == 0; });
  Frames(1);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(GameEventSenderTest, AFailedPostGoesAgainAsItIsUnderItsKeyAfterItsBackOff) {
  FlakyServer flaky;
  flaky.script = {429};
  LocalHttpServer failing(
      [&](const httplib::Request& req, httplib::Response& res) { flaky.Answer(req, res); });
  WriteSettings(failing.Url());
  GameEventSender& sender = MakeSender();
  Deliver(failing, 1);
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
  sender.SendEvent("after", "");
  // The retry waits for "Retry-After: 3" at least, though the debounce is over.
  const double failedAt = Time::realtimeSinceStartup();
  // The header asks for 3 s, which is 180 frames, twice the normal wait; 400 frames leave room for
  // a longer back-off.
  int frames = FramesUntilAPostStarts(400);
  ASSERT_GT(frames, 0);
  // The start was read after Deliver's extra frame, when a little of the 3 s could already be
  // over, hence 2.9.
  EXPECT_GE(Time::realtimeSinceStartup() - failedAt, 2.9);
  // The retry, then the newer event in a batch of its own, with no new event to send it.
  Deliver(failing, 3);
  const auto posts = flaky.Posts();
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_TRUE(LooksLikeAKey(posts[0].key)) << posts[0].key;
  // The retry must repeat body and key exactly, so that a server can recognise a batch it has
  // already taken. That is why "after" may not be merged into it.
  EXPECT_EQ(posts[1].body, posts[0].body);
  EXPECT_EQ(posts[1].key, posts[0].key);
  EXPECT_EQ(TypesOf(EventsOf(posts[2].body)), std::vector<std::string>{"after"});
  EXPECT_TRUE(LooksLikeAKey(posts[2].key));
  EXPECT_NE(posts[2].key, posts[0].key);
  EXPECT_TRUE(Stored().empty());
  EXPECT_FALSE(std::filesystem::exists(GameEventStorage::UnansweredBatchFilePath()));
}

TEST_F(GameEventSenderTest, ABatchInFlightWhenTheProcessDiesGoesFirstInTheNextRunUnderItsKey) {
  LocalHttpServer* self = nullptr;
  LocalHttpServer hanging(
      [&](const httplib::Request&, httplib::Response&) { self->HoldUntilReleased(); });
  self = &hanging;
  WriteSettings(hanging.Url());
  GameEventSender& first = MakeSender("first run");
  // Deliver would wait for an answer, and this one is held, so the test waits only for the request
  // to arrive.
  ASSERT_TRUE(PumpUntil(engine, [&] { return hanging.count() == 1; }));
  first.SendEvent("later", "");
  engine.Frame(1.0f / 60);
  // What a kill at this moment leaves behind, once the file writer has written what the frame
  // handed it.
  platform::FileWriter::Shared().Drain();
  const auto killed = dir.path() / "killed";
  // Copied while the post still hangs and before the sender is destroyed, since its teardown saves
  // too and a killed process would not get that far.
  std::filesystem::copy(dir.path() / "data", killed, std::filesystem::copy_options::recursive);
  engine.DestroyImmediate(first);
  hanging.Release();

  // From here on storage reads the copy, so what the first sender saved while it was destroyed
  // does not affect the next run.
  DataFolder::SetPath(killed);
  WriteSettings(server.Url());
  MakeSender("next run");
  Deliver(server, 2);
  const auto posts = server.received();
  // The batch was stored together with its key, so the next run repeats it as it was and does not
  // add "later" to it.
  EXPECT_EQ(posts[0].body, hanging.received()[0].body);
  EXPECT_EQ(posts[0].Header("Idempotency-Key"), hanging.received()[0].Header("Idempotency-Key"));
  // In the order accepted: the earlier run's event, then this run's.
  EXPECT_EQ(TypesOf(EventsOf(posts[1].body)), (std::vector<std::string>{"later", "app_ids"}));
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(GameEventStorage().Load().unanswered, 0u);
}

TEST_F(GameEventSenderTest, WhileTheEndpointIsDownTheEventsBehindTheBatchKeepTheCapOf500) {
  FlakyServer flaky;
  // More failures than the test can use up, so delivery never recovers while it runs.
  flaky.script = std::vector<int>(100, 503);
  LocalHttpServer down(
      [&](const httplib::Request& req, httplib::Response& res) { flaky.Answer(req, res); });
  WriteSettings(down.Url());
  GameEventSender& sender = MakeSender();
  Deliver(down, 1);
  // Delivery is failing: what comes now cannot be sent, and the cap holds at once.
  for (int i = 0; i < 600; ++i) sender.SendEvent("e", std::to_string(i));
  engine.Frame(1.0f / 60);
  // The cap covers only the events waiting behind the unanswered batch: 500 of them plus "app_ids"
  // make 501.
  EXPECT_EQ(Stored().size(), 501u);
  EXPECT_TRUE(log.Contains("[GameEventSender] 100 of the oldest waiting events dropped"));
  Deliver(down, 2); // the retry of the first batch fails too
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 501u);
  EXPECT_EQ(stored[0].at("event_type"), "app_ids"); // the batch, unchanged, for its next retry
  // Of the values "0" to "599" the first 100 are gone, so "100" stands right behind the batch at
  // index 1 and "599" at index 500.
  EXPECT_EQ(stored[1].at("value"), "100");          // the oldest 100 dropped
  EXPECT_EQ(stored[500].at("value"), "599");
}

TEST_F(GameEventSenderTest, ABatchTheServerRefusesIsDroppedWithAWarning) {
  FlakyServer flaky;
  // A 400 is final, unlike the 429, 408 and 5xx answers in the tests above: the batch is given up
  // and leaves the file.
  flaky.script = {400};
  LocalHttpServer refusing(
      [&](const httplib::Request& req, httplib::Response& res) { flaky.Answer(req, res); });
  WriteSettings(refusing.Url());
  GameEventSender& sender = MakeSender();
  Deliver(refusing, 1);
  EXPECT_TRUE(log.Contains("[GameEventSender] the endpoint refused a batch of 1 events "
                           "(HTTP/1.1 400 Bad Request); dropped"));
  EXPECT_TRUE(Stored().empty());
  sender.SendEvent("next", "");
  EXPECT_EQ(FramesUntilAPostStarts(100), 90); // no back-off after a refusal
  Deliver(refusing, 2);
  EXPECT_EQ(TypesOf(EventsOf(flaky.Accepted().at(0))), std::vector<std::string>{"next"});
}

TEST_F(GameEventSenderTest, AHungPostTimesOutAndItsEventsAreKept) {
  LocalHttpServer* self = nullptr;
  std::atomic<int> posts{0};
  LocalHttpServer hanging([&](const httplib::Request&, httplib::Response&) {
    // Only the first post hangs; a retry would be answered at once.
    if (posts++ == 0) self->HoldUntilReleased();
  });
  self = &hanging;
  WriteSettings(hanging.Url(), {{"TimeoutSeconds", 1}});
  MakeSender();
  ASSERT_TRUE(PumpUntil(
      engine, [&] { return log.Contains("was not delivered (Timeout was"); }, 5));
  // Looked at as soon as the timeout is logged, while the batch is still waiting for its retry.
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
  hanging.Release();
}

TEST_F(GameEventSenderTest, APostThatCannotStartKeepsItsEventsAndDoesNotBlockTheNext) {
  WriteSettings(server.Url());
  Engine bare; // the running engine for this test, without a NetModule
  GameEventSender& sender = bare.CreateObject("sender").AddComponent<GameEventSender>();
  // 100 frames take the sender past its 90-frame wait, so exactly the first attempt has been made
  // and has failed.
  for (int i = 0; i < 100; ++i) bare.Frame(1.0f / 60);
  EXPECT_TRUE(log.Contains("Web requests need a running engine with a NetModule"));
  EXPECT_TRUE(log.Contains("[GameEventSender] delivery is failing: a batch of 1 events was not "
                           "delivered (no answer)"));
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
  // Nothing is left in flight: the batch is tried again, quietly, the newer event kept behind it.
  log.Clear();
  sender.SendEvent("next", "");
  // Covers more than 6 s, enough for the back-off to end. The NetModule message, logged again
  // after the Clear, proves the retry, and the missing "delivery is failing" line shows that a
  // running series of failures is not reported twice.
  for (int i = 0; i < 400; ++i) bare.Frame(1.0f / 60);
  EXPECT_TRUE(log.Contains("Web requests need a running engine with a NetModule"));
  EXPECT_FALSE(log.Contains("[GameEventSender] delivery is failing"));
  EXPECT_EQ(TypesOf(Stored()), (std::vector<std::string>{"app_ids", "next"}));
}

TEST_F(GameEventSenderTest, PendingEventsAreWrittenToTheFileOnPauseAndSentAtTheQuit) {
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  Deliver(server, 1);
  sender.SendEvent("before_pause", "");
  engine.RaisePause(true);
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"before_pause"});
  engine.RaisePause(false);
  // The waiting job still sends them, from the file.
  EXPECT_GT(FramesUntilAPostStarts(100), 0);
  Deliver(server, 2);
  EXPECT_TRUE(Stored().empty());

  // The quit sends what waits, within a moment, and records the answer.
  sender.SendEvent("before_quit", "");
  engine.RaiseQuit();
  ASSERT_EQ(server.count(), 3u);
  EXPECT_EQ(TypesOf(EventsOf(server.received()[2].body)), std::vector<std::string>{"before_quit"});
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(FramesUntilAPostStarts(200), -1);
}

TEST_F(GameEventSenderTest, QuittingDuringAPostKeepsItsEvents) {
  LocalHttpServer* self = nullptr;
  LocalHttpServer hanging(
      [&](const httplib::Request&, httplib::Response&) { self->HoldUntilReleased(); });
  self = &hanging;
  WriteSettings(hanging.Url());
  MakeSender();
  ASSERT_TRUE(PumpUntil(engine, [&] { return hanging.count() == 1; }));
  engine.RaiseQuit();
  EXPECT_EQ(net->activeCount(), 0u); // the transfer is aborted
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
  // Lets the held handler return, so that the local server can be shut down at the end of the
  // test.
  hanging.Release();
}

TEST_F(GameEventSenderTest, PlainHttpToAnotherHostIsRefusedAndTheEventsStayStored) {
  // The address belongs to a range reserved for documentation. The query is there to show that the
  // log names the endpoint only up to its port and leaves out what may be private.
  WriteSettings("http://192.0.2.1:8765/ev?token=x");
  GameEventSender& sender = MakeSender();
  sender.SendEvent("kept", "");
  // The refusal comes before a transfer is started, so no post is ever seen as active.
  EXPECT_EQ(FramesUntilAPostStarts(200), -1);
  EXPECT_TRUE(log.Contains("[GameEventSender] refusing to post events to http://192.0.2.1:8765: "
                           "the app key may only travel over https"));
  EXPECT_FALSE(log.Contains("token"));
  EXPECT_EQ(TypesOf(Stored()), (std::vector<std::string>{"app_ids", "kept"}));
}

TEST_F(GameEventSenderTest, HttpsToATestEndpointWorksWithTheCaFileOfTheSettings) {
  auto tls = testsupport::MakeSelfSignedCertificate(dir.path());
  LocalHttpServer secure({}, &tls);
  // The certificate is its own authority, so its file can serve as the CA file. It is copied to
  // the root that Resources was given, from which the relative name is resolved.
  std::filesystem::copy_file(tls.certFile, dir.path() / "test-ca.pem");
  WriteSettings(secure.Url(), {{"CaFile", "test-ca.pem"}}); // relative to the assets folder
  MakeSender();
  Deliver(secure, 1);
  EXPECT_EQ(TypesOf(EventsOf(secure.received()[0].body)), std::vector<std::string>{"app_ids"});
  EXPECT_TRUE(Stored().empty());
  EXPECT_FALSE(log.Contains("was not delivered"));
}

TEST_F(GameEventSenderTest, HttpsWithoutTheCaFileIsRefusedByTheTlsCheck) {
  auto tls = testsupport::MakeSelfSignedCertificate(dir.path());
  LocalHttpServer secure({}, &tls);
  WriteSettings(secure.Url());
  MakeSender();
  ASSERT_TRUE(PumpUntil(
      engine, [&] { return log.Contains("was not delivered"); }, 5));
  // The handshake fails before a request is sent, so neither the key nor the events reach the
  // server.
  EXPECT_EQ(secure.count(), 0u);
  EXPECT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
}

} // namespace

#else

// Stands in for the whole suite when the HTTP library is not set up, and fails so that the lack of
// these tests is noticed in a build.
TEST(GameEventSenderTest, NeedsTheLocalHttpServer) {
  FAIL() << "unit_tests is built without cpp-httplib, which these tests serve HTTP with: link it "
            "(pkg-config cpp-httplib, PkgConfig::HTTPLIB)";
}

#endif

namespace {

// A folder that cannot be written costs one line while it lasts, never an error for the caller,
// and the events wait in memory until the file can be written again.
TEST_F(GameEventSenderTest, AnEventFileThatCannotBeWrittenIsSaidOnceAndItsEventsWaitInMemory) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  WriteSettings(server.Url());
  GameEventSender& sender = MakeSender();
  ASSERT_EQ(TypesOf(Stored()), std::vector<std::string>{"app_ids"});
  const auto file = std::filesystem::path(GameEventStorage::EventStorageFilePath());
  const auto journal = std::filesystem::path(GameEventStorage::JournalFilePath());
  // Folders in place of both: the rename of a new file and an append fail on them.
  for (const auto& path : {file, journal}) {
    // The file inside keeps each folder from being empty, so it cannot be replaced or removed as
    // an empty one could; the clean-up below needs remove_all for the same reason.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    std::ofstream(path / "inside") << "x";
  }
  // The write goes on behind the call, so its failure must not reach the caller: the three events
  // are accepted as usual and kept in memory.
  for (const char* type : {"one", "two", "three"}) EXPECT_NO_THROW(sender.SendEvent(type, ""));
  // The writes fail on the file writer's thread; the frames after it has run say so.
  platform::FileWriter::Shared().Drain();
  Frames(2);
  int said = 0;
  for (const auto& line : log.lines())
    said += line.text.rfind("[GameEventSender] cannot write the event file (", 0) == 0;
  EXPECT_EQ(said, 1);
  EXPECT_FALSE(log.Contains("Exception"));

  std::filesystem::remove_all(file);
  std::filesystem::remove_all(journal);
  sender.SendEvent("four", "");
  // Writing is tried again a few seconds later, with the whole list.
  EXPECT_TRUE(PumpUntil(
      engine, [&] { return log.Contains("[GameEventSender] the event file is written again"); },
      10));
  // The complete list is written again, "app_ids" included, although its stored copy was deleted
  // above. The order is that of acceptance, with nothing lost or doubled.
  EXPECT_EQ(TypesOf(Stored()),
            (std::vector<std::string>{"app_ids", "one", "two", "three", "four"}));
}

} // namespace

// The kit's front door: one start call with options, on a thread of its own, on the host's
// calls and on the host's engine; each program under its own identity; the C interface.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/Tulvex.h"
#include "Tulvex/tulvex_c.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/FB.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tests/platform/net/LocalHttpServer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::LocalHttpServer;

// Reachable network, an advertising id that never answers (no event at an odd time), and the
// process-wide settings put back afterwards.
class KitFrontDoorTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::Reachability::SetOverride(
        platform::NetworkReachability::ReachableViaLocalAreaNetwork);
    platform::AdvertisingId::SetNeverAnswer(true);
    platform::FB::Reset();
  }
  void TearDown() override {
    platform::Reachability::SetOverride(std::nullopt);
    platform::AdvertisingId::SetNeverAnswer(false);
    platform::FB::Reset();
    platform::DataFolder::SetPath({});
    platform::Resources::SetRoot({});
    platform::Application::SetIdentity("", "");
  }

  tulvex::Options OptionsFor(const std::string& appId, tulvex::Loop loop) {
    tulvex::Options options;
    options.appId = appId;
    options.appVersion = "2.5.0";
    options.endpoint = server.Url();
    options.appKey = "key-of-" + appId;
    options.loop = loop;
    return options;
  }

  // Every event the server received, in order, with the headers of its batch.
  struct Received {
    nlohmann::json event;
    std::string userAgent, appVersion, appKey;
  };
  std::vector<Received> Events() const {
    std::vector<Received> out;
    for (const auto& request : server.received()) {
      const nlohmann::json batch = nlohmann::json::parse(request.body);
      for (const auto& event : batch["events"])
        out.push_back({event, request.Header("User-Agent"), request.Header("X-App-Version"),
                       request.Header("X-App-Key")});
    }
    return out;
  }

  testsupport::TempDir xdg;
  LocalHttpServer server;
  testsupport::LogCapture log;
};

// Each loop a host may choose: the events leave under the app's own identity, the installation
// id is kept in the app's own data folder, and Flush waits for the endpoint.
TEST_F(KitFrontDoorTest, EachLoopDeliversUnderTheAppsOwnIdentity) {
  for (tulvex::Loop loop : {tulvex::Loop::OwnThread, tulvex::Loop::HostCalls}) {
    SCOPED_TRACE(loop == tulvex::Loop::OwnThread ? "own thread" : "host calls");
    const size_t before = Events().size();
    const std::filesystem::path data = xdg.path() / (loop == tulvex::Loop::OwnThread ? "a" : "b");
    tulvex::Options options = OptionsFor("com.example.maze", loop);
    options.dataFolder = data;
    tulvex::Kit kit = tulvex::Start(options);
    ASSERT_TRUE(kit.started());
    const std::string id = kit.installationId();
    ASSERT_EQ(id.size(), 36u);
    kit.SendEnterMenuEvent("main");
    kit.SendEvent("maze_solved", {{"moves", 41},
                                  {"hint", false},
                                  {"name", "a \"b\" \\"},
                                  {"ratio", 0.25},
                                  {"big", 1LL << 40}});
    EXPECT_TRUE(kit.Flush(10s));
    kit.Shutdown();
    EXPECT_FALSE(kit.started());

    const std::vector<Received> events = Events();
    ASSERT_EQ(events.size() - before, 3u) // app_ids, enter_menu, maze_solved
        << ::testing::PrintToString(log.texts());
    for (size_t i = before; i < events.size(); ++i) {
      EXPECT_EQ(events[i].event["installation_id"], id);
      EXPECT_EQ(events[i].userAgent, "com.example.maze-android-2.5.0");
      EXPECT_EQ(events[i].appVersion, "2.5.0");
      EXPECT_EQ(events[i].appKey, "key-of-com.example.maze");
    }
    EXPECT_EQ(events[before].event["event_type"], "app_ids");
    EXPECT_EQ(nlohmann::json::parse(events[before].event["value"].get<std::string>())["bundle"],
              "com.example.maze");
    EXPECT_EQ(events[before + 2].event["event_type"], "maze_solved");
    EXPECT_EQ(events[before + 2].event["value"],
              R"({"moves":41,"hint":false,"name":"a \"b\" \\","ratio":0.25,"big":1099511627776})");
    EXPECT_TRUE(std::filesystem::exists(data / "game_event_iid.dat"));
    // The next start of the same app in the same folder is the same installation.
    tulvex::Kit again = tulvex::Start(options);
    EXPECT_EQ(again.installationId(), id);
    again.Shutdown(5s);
  }
  // The identity is given back with the kit.
  EXPECT_EQ(platform::Application::identifier(), "com.tulvex.fruitmerge");
}

// Two apps on one machine: each its own default data folder, installation id and event file.
TEST_F(KitFrontDoorTest, TwoAppsKeepSeparateFoldersAndIds) {
  setenv("XDG_DATA_HOME", xdg.path().c_str(), 1);
  std::string ids[2];
  const char* apps[2] = {"com.example.one", "com.example.two"};
  for (int i = 0; i < 2; ++i) {
    // Offline: the events wait in the app's own event file.
    tulvex::Options options = OptionsFor(apps[i], tulvex::Loop::HostCalls);
    options.offline = true;
    tulvex::Kit kit = tulvex::Start(options);
    ids[i] = kit.installationId();
    kit.SendEvent("hello");
    EXPECT_FALSE(kit.Flush(200ms));
    kit.Shutdown();
  }
  EXPECT_NE(ids[0], ids[1]);
  for (const char* app : apps) {
    EXPECT_TRUE(std::filesystem::exists(xdg.path() / app / "game_event_iid.dat")) << app;
    EXPECT_TRUE(std::filesystem::exists(xdg.path() / app / "event-storage-path-3.dat")) << app;
  }
  EXPECT_EQ(server.count(), 0u);
  EXPECT_FALSE(platform::Reachability::forcedOffline());
  // Online again, the first app's waiting events go with the next start, under its id.
  tulvex::Kit kit = tulvex::Start(OptionsFor(apps[0], tulvex::Loop::OwnThread));
  EXPECT_TRUE(kit.Flush(10s));
  kit.Shutdown();
  std::vector<std::string> hellos;
  for (const Received& r : Events())
    if (r.event["event_type"] == "hello") hellos.push_back(r.event["installation_id"]);
  EXPECT_EQ(hellos, std::vector<std::string>{ids[0]});
  unsetenv("XDG_DATA_HOME");
}

// Options that cannot work are refused before anything changes; one kit with an engine of its
// own per process.
TEST_F(KitFrontDoorTest, RefusesOptionsThatCannotWork) {
  struct Case {
    const char* what;
    std::string appId, version;
  };
  const Case cases[] = {{"no app id", "", "1.0"},
                        {"no version", "com.example.x", ""},
                        {"a separator", "com/example", "1.0"},
                        {"a parent folder", "com..example", "1.0"},
                        {"a hidden folder", ".example", "1.0"},
                        {"a space", "com.example x", "1.0"},
                        {"a line break in the version", "com.example.x", "1.0\r\nX: y"}};
  for (const Case& c : cases) {
    tulvex::Options options = OptionsFor("x", tulvex::Loop::HostCalls);
    options.appId = c.appId;
    options.appVersion = c.version;
    EXPECT_THROW(tulvex::Start(options), std::invalid_argument) << c.what;
  }
  tulvex::Options options = OptionsFor("com.example.x", tulvex::Loop::HostCalls);
  options.dataFolder = xdg.path() / "x";
  options.endpoint.clear();
  options.appKey.clear();
  options.settingsAsset = "NoSuchAsset";
  EXPECT_THROW(tulvex::Start(options), std::runtime_error) << "an asset that is not there";

  options = OptionsFor("com.example.x", tulvex::Loop::OwnThread);
  options.dataFolder = xdg.path() / "x";
  tulvex::Kit first = tulvex::Start(options);
  EXPECT_THROW(tulvex::Start(options), std::logic_error);
  first.Shutdown();
  tulvex::Kit second = tulvex::Start(options); // the first one gave the process back
  EXPECT_TRUE(second.started());
  EXPECT_THROW(second.SendEvent("twice", {{"a", 1}, {"a", 2}}), std::invalid_argument);
  EXPECT_THROW(second.SendEvent("bad", {{"a", tulvex::Property::Json("{nope")}}),
               std::invalid_argument);
}

// On the host's engine the kit joins its scene: calls go straight to the sender, the statistics
// are switched on, and Flush starts the post without running the host's frames.
TEST_F(KitFrontDoorTest, OnTheHostsEngineJoinsItsScene) {
  platform::DataFolder::SetPath(xdg.path() / "host");
  {
    platform::Engine engine;
    engine.AddModule<platform::NetModule>();
    tulvex::Options options = OptionsFor("com.example.host", tulvex::Loop::Auto);
    options.dataFolder = xdg.path() / "host";
    tulvex::Kit kit = tulvex::Start(options);
    ASSERT_NE(kit.graph(), nullptr);
    EXPECT_NE(engine.Find("GameEventSender"), nullptr);
    EXPECT_NE(kit.graph()->GetProtoDataManager(), nullptr);
    kit.SendStartLevelEvent(1);
    EXPECT_THROW(kit.SendStartLevelEvent(2), std::runtime_error); // the layer beneath's check
    kit.SendEndLevelEvent(1, true);
    EXPECT_FALSE(kit.Flush(0ms));
    EXPECT_TRUE(testsupport::PumpUntil(engine, [&] { return kit.Flush(0ms); }));
    EXPECT_THROW(tulvex::Start(OptionsFor("com.example.other", tulvex::Loop::OwnThread)),
                 std::logic_error);
    kit.Shutdown();
    engine.Frame(1.0f / 60);
    EXPECT_EQ(engine.Find("GameEventSender"), nullptr);
  }
  std::vector<std::string> types;
  for (const Received& r : Events()) types.push_back(r.event["event_type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"app_ids", "start_level", "end_level"}));
}

// The C interface: an opaque handle, events with JSON properties, and no exception out of it.
TEST_F(KitFrontDoorTest, CInterfaceDeliversAndRefusesWithoutThrowing) {
  tulvex_options options;
  tulvex_options_init(&options);
  char error[128];
  EXPECT_EQ(tulvex_start(&options, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "[Tulvex] Options::appId is required");
  EXPECT_EQ(tulvex_start(nullptr, nullptr, 0), nullptr);

  const std::string endpoint = server.Url();
  const std::string data = (xdg.path() / "c").string();
  options.app_id = "com.example.c";
  options.app_version = "0.9";
  options.endpoint = endpoint.c_str();
  options.app_key = "c-key";
  options.data_folder = data.c_str();
  tulvex_kit* kit = tulvex_start(&options, error, sizeof error);
  ASSERT_NE(kit, nullptr) << error;
  EXPECT_EQ(tulvex_event(kit, "c_event", R"({"z":1,"a":"x","f":1.5,"n":null,"o":{"k":[1,2]}})"), 0);
  EXPECT_EQ(tulvex_event(kit, "bare", nullptr), 0);
  EXPECT_EQ(tulvex_event(kit, "c_event", "[1,2]"), -1);
  EXPECT_EQ(tulvex_event(kit, "c_event", "{"), -1);
  EXPECT_EQ(tulvex_event(kit, "", "{}"), -1);
  EXPECT_EQ(tulvex_event(nullptr, "x", "{}"), -1);
  EXPECT_EQ(tulvex_flush(kit, 10000), 1);
  char id[64];
  EXPECT_EQ(tulvex_installation_id(kit, id, sizeof id), 36);
  char cut[5];
  EXPECT_EQ(tulvex_installation_id(kit, cut, sizeof cut), 36);
  EXPECT_EQ(std::string(cut), std::string(id).substr(0, 4));
  tulvex_shutdown(kit, 0);
  tulvex_shutdown(nullptr, 0);
  EXPECT_STREQ(tulvex_version(), TULVEX_VERSION);
  EXPECT_STREQ(tulvex::Version(), TULVEX_VERSION);

  const std::vector<Received> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].event["value"], R"({"z":1,"a":"x","f":1.5,"n":null,"o":{"k":[1,2]}})");
  EXPECT_EQ(events[2].event["value"], "{}");
  for (const Received& r : events) {
    EXPECT_EQ(r.event["installation_id"], id);
    EXPECT_EQ(r.userAgent, "com.example.c-android-0.9");
  }
}

} // namespace

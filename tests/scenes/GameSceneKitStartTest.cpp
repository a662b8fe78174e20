// The game starts the kit through its front door; its events, files and headers are what the
// components wired by hand in the scene gave: the same round with the same seed, clock and
// installation id, played once each way, compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/net/Reachability.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/Resources.h"
#include "scenes/SceneCatalogue.h"
#include "support/GameSceneFixture.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "tests/platform/net/LocalHttpServer.h"

namespace {

using namespace platform;
using testsupport::GameSceneFixture;

constexpr const char* kHandWiredScene = "Test/GameSceneWithKitWiredByHand";

// The kit as the game scene held it before it had a front door.
tulvex::ApplicationGraph& WireKitByHand() {
  GameObject& senderObject = GameObject::Create("GameEventSender");
  auto& sender = senderObject.AddComponent<tulvex::GameEventSender>();
  GameObject& kit = GameObject::Create("ApplicationGraph");
  auto& timeTracker = kit.AddComponent<tulvex::ProtoTimeManagerBehavior>();
  auto& fps = kit.AddComponent<tulvex::FpsManagerBehavior>();
  auto& graph = kit.AddComponent<tulvex::ApplicationGraph>();
  graph._gameEventSender = RefTo(&sender);
  graph._protoTimeManager = RefTo(&timeTracker);
  graph._fpsManager = RefTo(&fps);
  return graph;
}

struct Outcome {
  std::map<std::string, std::string> files; // name -> bytes
  std::vector<std::string> requests;        // each post's headers (names sorted) and body
};

// One round, played the same way, online against `server` when given (else offline, so every
// event lands in the event file), in `data`, which holds the installation id of `seed`.
Outcome Play(const std::string& scene, const std::filesystem::path& data,
             const std::filesystem::path& seed, testsupport::LocalHttpServer* server,
             const std::filesystem::path& assets) {
  std::filesystem::create_directories(data);
  for (const char* name : {"game_event_iid.dat"})
    std::filesystem::copy_file(seed / name, data / name);
  Resources::SetRoot(assets);
  // What an earlier start in this process set; the hand-wired kit sets nothing.
  Application::SetIdentity("", "");
  const auto epoch = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  Time::SetUtcClock([epoch] {
    const Engine* engine = Engine::TryCurrent();
    return epoch + std::chrono::milliseconds(
                       engine ? static_cast<int64_t>(engine->unscaledTime * 1000) : 0);
  });
  AdvertisingId::SetTestAnswer(AdvertisingId::Answer{"ad-id", true, ""});
  {
    GameSceneFixture::Options options;
    options.seed = 7;
    options.dataFolder = data;
    options.scene = scene;
    options.beforeLoad = [server] {
      if (server) Reachability::SetForcedOffline(false);
      if (server) Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    };
    GameSceneFixture game(options);
    game.StartRound();
    for (int i = 0; i < 12; ++i) {
      game.Press(game.ToScreen({-3.0f + 0.5f * i, 6}));
      game.Frames(2);
      game.Release(game.ToScreen({-3.0f + 0.5f * i, 6}));
      game.Seconds(1.2f);
    }
    if (server)
      testsupport::PumpUntil(game.engine(),
                             [&] { return tulvex::GameEventSender::Instance().NothingWaiting(); });
    game.Seconds(8);
  }
  FileWriter::Shared().Drain();
  Reachability::SetOverride(std::nullopt);
  Time::SetUtcClock({});
  AdvertisingId::ResetTestHooks();
  Resources::SetRoot({});
  Outcome out;
  for (const auto& entry : std::filesystem::directory_iterator(data))
    if (entry.path().filename() != "fruitmerge.log")
      out.files[entry.path().filename().string()] = testsupport::ReadFile(entry.path().string());
  if (server)
    for (const auto& r : server->received()) {
      std::map<std::string, std::string> headers;
      for (const auto& [name, value] : r.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
            name != "LOCAL_PORT" && name != "Host")
          headers[name] = value;
      std::string text;
      for (const auto& [name, value] : headers) text += name + ": " + value + "\n";
      out.requests.push_back(text + "\n" + r.body);
    }
  return out;
}

TEST(GameSceneKitStartTest, FrontDoorGivesTheGameTheSameEventsFilesAndHeaders) {
  Engine::RegisterScene(kHandWiredScene, [] { scenes::BuildGameSceneWith(WireKitByHand); });
  // The installation id both runs start from.
  testsupport::TempDir seed;
  {
    GameSceneFixture::Options options;
    options.dataFolder = seed.path();
    GameSceneFixture first(options);
  }
  FileWriter::Shared().Drain();
  ASSERT_TRUE(std::filesystem::exists(seed.path() / "game_event_iid.dat"));

  // The game's settings, pointed at a local server.
  testsupport::TempDir assets;
  for (bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    testsupport::LocalHttpServer byHandServer, frontDoorServer;
    testsupport::TempDir byHandData, frontDoorData;
    auto settingsFor = [&](testsupport::LocalHttpServer& server) {
      std::filesystem::create_directories(assets.path() / "Resources");
      std::filesystem::copy(std::filesystem::path(FRUITMERGE_SOURCE_DIR) / "assets", assets.path(),
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
      std::string text = testsupport::ReadFile(
          (assets.path() / "Resources" / "TulvexEventSettingsPrototype.json").string());
      // Each run its own server: the port (in "Host") is left out of the compare.
      const std::string local = "http://127.0.0.1:8765/ev";
      for (size_t at; (at = text.find(local)) != std::string::npos;)
        text.replace(at, local.size(), server.Url());
      std::ofstream(assets.path() / "Resources" / "TulvexEventSettingsPrototype.json") << text;
    };
    settingsFor(byHandServer);
    const Outcome byHand = Play(kHandWiredScene, byHandData.path() / "d", seed.path(),
                                online ? &byHandServer : nullptr, assets.path());
    settingsFor(frontDoorServer);
    const Outcome frontDoor = Play(scenes::kGameScene, frontDoorData.path() / "d", seed.path(),
                                   online ? &frontDoorServer : nullptr, assets.path());

    ASSERT_FALSE(byHand.files.empty());
    EXPECT_TRUE(byHand.files.count("event-storage-path-3.dat"));
    EXPECT_TRUE(byHand.files.count("proto_info_storage.data"));
    EXPECT_EQ(frontDoor.files.size(), byHand.files.size());
    for (const auto& [name, bytes] : byHand.files) {
      ASSERT_TRUE(frontDoor.files.count(name)) << name;
      EXPECT_TRUE(frontDoor.files.at(name) == bytes) << name << " differs";
    }
    if (online) {
      ASSERT_FALSE(byHand.requests.empty());
      EXPECT_EQ(frontDoor.requests, byHand.requests);
    }
  }
}

} // namespace

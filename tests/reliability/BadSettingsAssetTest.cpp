// A reporting settings asset the sender cannot use stops its set-up with one error line, names
// the field but shows no value, and leaves no request behind; nothing crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "platform/engine/Engine.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

TEST(BadSettingsAssetTest, StopsTheSetUpWithOneErrorLineAndNoRequest) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "the asset is not valid JSON"},
      {"cut short", R"({"EndPointUrlForProduction": "http://127.0.0.1:1/ev", "Timeo)",
       "the asset is not valid JSON"},
      {"nested deep", deep, "the asset nests deeper than 16 levels"},
      {"a key with a line break", R"({"AndroidXAppKey": "SECRET\r\nHost: x"})",
       "\"AndroidXAppKey\" holds a control character"},
      {"a key that is a number", R"({"AndroidXAppKey": 31337})",
       "\"AndroidXAppKey\" must be a string"},
  };
  testsupport::TempDir dir;
  platform::DataFolder::SetPath(dir.path() / "data");
  // Put back whichever way the test ends: later tests load assets from the root too.
  struct Restore {
    ~Restore() {
      platform::Reachability::SetOverride(std::nullopt);
      platform::Resources::SetRoot({});
      platform::DataFolder::SetPath({});
    }
  } restore;
  platform::Resources::SetRoot(dir.path());
  platform::Reachability::SetOverride(platform::NetworkReachability::ReachableViaLocalAreaNetwork);
  std::filesystem::create_directories(dir.path() / "Resources");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir.path() / "Resources" / "TulvexEventSettingsPrototype.json") << c.text;
    testsupport::LogCapture log;
    {
      platform::Engine engine;
      auto& net = engine.AddModule<platform::NetModule>();
      auto& sender = engine.CreateObject("GameEventSender").AddComponent<tulvex::GameEventSender>();
      for (int i = 0; i < 120; ++i) engine.Frame(1.0f / 60);
      // A sender that could not start drops what the game reports, without a word more.
      EXPECT_NO_THROW(sender.SendEvent("after", ""));
      EXPECT_NO_THROW(sender.SendEvent(nullptr, nullptr));
      for (int i = 0; i < 120; ++i) engine.Frame(1.0f / 60);
      EXPECT_EQ(net.activeCount(), 0u);
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].type, platform::LogType::Error);
    EXPECT_NE(log.lines()[0].text.find(std::string("Event settings: ") + c.message),
              std::string::npos)
        << log.lines()[0].text;
    EXPECT_EQ(log.lines()[0].text.find("SECRET"), std::string::npos);
    EXPECT_EQ(log.lines()[0].text.find("31337"), std::string::npos);
  }
}

} // namespace

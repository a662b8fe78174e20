/*
 * Checks how GameEventSettings is read, first from JSON text through FromJson, then from an asset
 * file through Load. FromJson is given complete, sparse, malformed and out-of-range input. Load
 * gets a file that WriteAsset puts in a temporary folder, and the asset that ships with the
 * project. The resource root is static state shared by the whole process, so the fixture resets it
 * after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tulvex/GameEvent/Sender/GameEventSettings.h"
#include "Tulvex/GameEvent/Sender/TulvexEventConfigConst.h"
#include "platform/storage/Resources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using platform::Resources;
using tulvex::GameEventSettings;
using tulvex::TulvexEventConfigConst;

namespace {

class GameEventSettingsTest : public ::testing::Test {
protected:
  // Without the reset, later tests would look for assets in a folder that is gone. The body of a
  // destructor runs before the members are destroyed, so the root is let go while dir still
  // exists.
  ~GameEventSettingsTest() override { Resources::SetRoot({}); }
  void WriteAsset(const std::string& text) {
    // An ofstream creates a file but not its folders. The stream below is a temporary, closed at
    // the end of its statement, so the text is on disk before a test calls Load.
    std::filesystem::create_directories(dir.path() / "Resources");
    std::ofstream(dir.path() / "Resources" / "TulvexEventSettingsPrototype.json") << text;
    Resources::SetRoot(dir.path());
  }
  testsupport::TempDir dir;
};

TEST_F(GameEventSettingsTest, ReadsEveryField) {
  auto s = GameEventSettings::FromJson(R"({
    "AppsFlyerConfig": {"AppsFlyerDevKey": "abcdefghij0123456789AB", "AppleAppId": "id42"},
    "EndPointUrlForDevelopment": "https://dev.example/ev",
    "EndPointUrlForProduction": "https://prod.example/ev",
    "PrototypeKey": "proto",
    "AndroidXAppKey": "android-key",
    "iOSXAppKey": "ios-key",
    "CaFile": "/etc/test-ca.pem",
    "TimeoutSeconds": 7.5
  })");
  ASSERT_TRUE(s.AppsFlyerConfig.has_value());
  EXPECT_EQ(s.AppsFlyerConfig->AppsFlyerDevKey, "abcdefghij0123456789AB");
  EXPECT_EQ(s.AppsFlyerConfig->AppleAppId, "id42");
  EXPECT_EQ(s.EndPointUrlForDevelopment, "https://dev.example/ev");
  // Both end points and both app keys are set here, so these accessors have to choose: production
  // over development, and the Android key over the iOS one.
  EXPECT_EQ(s.EventEndPoint(), "https://prod.example/ev");
  EXPECT_EQ(s.PrototypeKey, "proto");
  EXPECT_EQ(s.XAppKey(), "android-key");
  EXPECT_EQ(s.CaFile, "/etc/test-ca.pem");
  EXPECT_EQ(s.TimeoutSeconds, 7.5);
}

TEST_F(GameEventSettingsTest, MissingFieldsAndAMissingOrNullDevKey) {
  auto bare = GameEventSettings::FromJson("{}");
  EXPECT_FALSE(bare.AppsFlyerConfig.has_value());
  EXPECT_EQ(bare.EventEndPoint(), "");
  EXPECT_EQ(bare.XAppKey(), "");
  EXPECT_EQ(bare.TimeoutSeconds, 30);
  // An absent dev key and an explicit null must read alike: the config object is there, but its
  // key is an empty optional.
  for (const char* config :
       {R"({"AppsFlyerConfig": {}})", R"({"AppsFlyerConfig": {"AppsFlyerDevKey": null}})"}) {
    auto s = GameEventSettings::FromJson(config);
    ASSERT_TRUE(s.AppsFlyerConfig.has_value());
    EXPECT_FALSE(s.AppsFlyerConfig->AppsFlyerDevKey.has_value()) << config;
  }
  auto empty = GameEventSettings::FromJson(R"({"AppsFlyerConfig": {"AppsFlyerDevKey": ""}})");
  EXPECT_EQ(empty.AppsFlyerConfig->AppsFlyerDevKey, ""); // empty is a key, not a missing one
}

TEST_F(GameEventSettingsTest, BadAssetsFailWithoutShowingTheirValues) {
  // SECRET and 12345 sit where a parser might quote its input, so a leaking message is caught
  // below. The CR LF and NUL cases are valid JSON and are refused for what they decode to; in a
  // header value, CR LF would begin another header. The padded text would be a plain empty object
  // but for its 2,097,152 leading spaces.
  const std::string bad[] = {
      "not json SECRET",
      "[\"SECRET\"]",
      R"({"AndroidXAppKey": 12345})",
      R"({"AppsFlyerConfig": "SECRET"})",
      R"({"AppsFlyerConfig": {"AppsFlyerDevKey": 7}})",
      R"({"AndroidXAppKey": "SECRET\r\nX-Other: 1"})",
      R"({"iOSXAppKey": "SECRET\u0000"})",
      std::string(2 << 20, ' ') + "{}",            // above 1 MB
      std::string(17, '[') + std::string(17, ']'), // nested beyond 16 levels
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    try {
      GameEventSettings::FromJson(text);
      // Reached only when FromJson returned normally. It records the failure without leaving the
      // loop, so the remaining texts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("12345"), std::string::npos) << e.what();
    }
  }
}

// A time-out that is no number from 1 to 300 s would hold posts for ever (0) or end them at
// once: it gives one warning, without the value, and the default.
TEST_F(GameEventSettingsTest, ATimeOutOutsideOneToThreeHundredSecondsGivesTheDefault) {
  struct Case {
    const char* value;
    double used;
  };
  // Each value is pasted into the JSON unquoted, which gives a string and an array as well as
  // numbers. Both limits are accepted, while 0.5 and 300.5 lie just outside them.
  const Case cases[] = {{"0", 30},          {"-1", 30},  {"0.5", 30}, {"300.5", 30}, {"1e300", 30},
                        {"\"SECRET\"", 30}, {"[5]", 30}, {"1", 1},    {"7.5", 7.5},  {"300", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A new capture for each case, so that the line count below covers one FromJson call.
    testsupport::LogCapture log;
    const auto s =
        GameEventSettings::FromJson(std::string(R"({"TimeoutSeconds": )") + c.value + "}");
    EXPECT_EQ(s.TimeoutSeconds, c.used);
    // Works because no accepted case uses 30 itself; adding one would need a separate flag.
    const bool refused = c.used == 30;
    ASSERT_EQ(log.lines().size(), refused ? 1u : 0u);
    if (refused) {
      EXPECT_EQ(log.lines()[0].text, "Event settings: \"TimeoutSeconds\" must be a number of "
                                     "seconds from 1 to 300; 30 is used");
      EXPECT_EQ(log.lines()[0].type, platform::LogType::Warning);
    }
  }
}

TEST_F(GameEventSettingsTest, LoadsTheAssetByNameAndPlacesARelativeCaFileInTheAssets) {
  WriteAsset(R"({"EndPointUrlForProduction": "https://x.example/ev", "CaFile": "certs/ca.pem"})");
  auto s = GameEventSettings::Load(TulvexEventConfigConst::TulvexEventSettingsAssetName);
  EXPECT_EQ(s.EventEndPoint(), "https://x.example/ev");
  // The relative path is joined to the root, not to the Resources folder that holds the asset.
  EXPECT_EQ(s.CaFile, (dir.path() / "certs/ca.pem").string());
  EXPECT_THROW(GameEventSettings::Load("NoSuchAsset"), std::runtime_error);
}

TEST_F(GameEventSettingsTest, TheCommittedAssetCarriesNoKeysAndPointsAtTheLocalCollector) {
  // No WriteAsset here, so this reads the project's own file from the default root. Filling in a
  // key there makes this test fail.
  auto s = GameEventSettings::Load("TulvexEventSettingsPrototype");
  EXPECT_EQ(s.EventEndPoint(), "http://127.0.0.1:8765/ev");
  EXPECT_EQ(s.XAppKey(), "");
  EXPECT_EQ(s.PrototypeKey, "");
  ASSERT_TRUE(s.AppsFlyerConfig.has_value());
  EXPECT_EQ(s.AppsFlyerConfig->AppsFlyerDevKey, "");
  EXPECT_EQ(s.CaFile, "");
  EXPECT_EQ(s.TimeoutSeconds, 30);
}

TEST(TulvexEventConfigConstTest, NamesTheAsset) {
  EXPECT_STREQ(TulvexEventConfigConst::TulvexEventSettingsAssetFullName,
               (std::string(TulvexEventConfigConst::TulvexEventSettingsAssetName) +
                TulvexEventConfigConst::TulvexEventSettingsAssetExtension)
                   .c_str());
}

} // namespace

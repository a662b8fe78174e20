/*
 * Checks how the event settings are parsed from JSON text and loaded as a named asset. Most tests
 * hand text straight to FromJson; the loading tests go through Load, which looks below the
 * process-wide resource root. The fixture can point that root at a temporary folder and clears it
 * afterwards, so one test's asset does not reach the next. Failures are expected as runtime_error,
 * with messages that keep the asset's values out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tulvex/GameEvent/GameEventSettings.h"
#include "Tulvex/GameEvent/TulvexEventConfigConst.h"
#include "platform/storage/Resources.h"
#include "support/TempDir.h"

using platform::Resources;
using tulvex::GameEventSettings;
using tulvex::TulvexEventConfigConst;

namespace {

class GameEventSettingsTest : public ::testing::Test {
protected:
  // The body runs before dir is destroyed, so the static root is cleared while the folder still
  // exists and no later test looks into a deleted one.
  ~GameEventSettingsTest() override { Resources::SetRoot({}); }
  void WriteAsset(const std::string& text) {
    std::filesystem::create_directories(dir.path() / "Resources");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load can read it.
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
  // Fatal on purpose: the next lines dereference the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(s.AppsFlyerConfig.has_value());
  EXPECT_EQ(s.AppsFlyerConfig->AppsFlyerDevKey, "abcdefghij0123456789AB");
  EXPECT_EQ(s.AppsFlyerConfig->AppleAppId, "id42");
  EXPECT_EQ(s.EndPointUrlForDevelopment, "https://dev.example/ev");
  EXPECT_EQ(s.EventEndPoint(), "https://prod.example/ev");
  EXPECT_EQ(s.PrototypeKey, "proto");
  // Both platform keys are in the text; XAppKey picks the Android one here.
  EXPECT_EQ(s.XAppKey(), "android-key");
  EXPECT_EQ(s.CaFile, "/etc/test-ca.pem");
  // 7.5 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(s.TimeoutSeconds, 7.5);
}

TEST_F(GameEventSettingsTest, MissingFieldsAndAMissingOrNullDevKey) {
  auto bare = GameEventSettings::FromJson("{}");
  EXPECT_FALSE(bare.AppsFlyerConfig.has_value());
  EXPECT_EQ(bare.EventEndPoint(), "");
  EXPECT_EQ(bare.XAppKey(), "");
  EXPECT_EQ(bare.TimeoutSeconds, 30);
  for (const char* config :
       {R"({"AppsFlyerConfig": {}})", R"({"AppsFlyerConfig": {"AppsFlyerDevKey": null}})"}) {
    auto s = GameEventSettings::FromJson(config);
    ASSERT_TRUE(s.AppsFlyerConfig.has_value());
    // A missing key and an explicit null both give an unset optional, while the surrounding config
    // still counts as present.
    EXPECT_FALSE(s.AppsFlyerConfig->AppsFlyerDevKey.has_value()) << config;
  }
  auto empty = GameEventSettings::FromJson(R"({"AppsFlyerConfig": {"AppsFlyerDevKey": ""}})");
  EXPECT_EQ(empty.AppsFlyerConfig->AppsFlyerDevKey, ""); // empty is a key, not a missing one
}

TEST_F(GameEventSettingsTest, BadAssetsFailWithoutShowingTheirValues) {
  const char* bad[] = {
      "not json SECRET",
      "[\"SECRET\"]",
      R"({"AndroidXAppKey": 12345})",
      R"({"AppsFlyerConfig": "SECRET"})",
      R"({"AppsFlyerConfig": {"AppsFlyerDevKey": 7}})",
      R"({"TimeoutSeconds": "SECRET"})",
      R"({"TimeoutSeconds": -1})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      GameEventSettings::FromJson(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // Each value in the bad texts is a marker, SECRET or 12345, so a message that quotes its
      // input is caught. The -1 case and the 7 carry no marker and only have to be refused.
      EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("12345"), std::string::npos) << e.what();
    }
  }
}

TEST_F(GameEventSettingsTest, LoadsTheAssetByNameAndPlacesARelativeCaFileInTheAssets) {
  WriteAsset(R"({"EndPointUrlForProduction": "https://x.example/ev", "CaFile": "certs/ca.pem"})");
  auto s = GameEventSettings::Load(TulvexEventConfigConst::TulvexEventSettingsAssetName);
  EXPECT_EQ(s.EventEndPoint(), "https://x.example/ev");
  // A relative CaFile is joined to the resource root, whereas the absolute path in ReadsEveryField
  // came back unchanged.
  EXPECT_EQ(s.CaFile, (dir.path() / "certs/ca.pem").string());
  EXPECT_THROW(GameEventSettings::Load("NoSuchAsset"), std::runtime_error);
}

TEST_F(GameEventSettingsTest, TheCommittedAssetCarriesNoKeysAndPointsAtTheLocalCollector) {
  // No WriteAsset here, so the root is left at its default and Load finds the asset that ships
  // with the project.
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
  // Compares the characters, not the pointers; the joined string lives until the end of the whole
  // expression.
  EXPECT_STREQ(TulvexEventConfigConst::TulvexEventSettingsAssetFullName,
               (std::string(TulvexEventConfigConst::TulvexEventSettingsAssetName) +
                TulvexEventConfigConst::TulvexEventSettingsAssetExtension)
                   .c_str());
}

} // namespace

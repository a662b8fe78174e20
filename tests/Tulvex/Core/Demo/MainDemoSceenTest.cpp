/*
 * Checks the demo menu's routes in two ways: by calling the handlers, where a failed load reaches
 * the test as an exception, and by tapping the buttons, where it has to end as one logged error.
 * The table of missing routes drives both loops. The fixture opens the menu afresh for each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Tulvex/Core/Demo/KitDemoScene.h"
#include "Tulvex/Core/Demo/MainDemoSceen.h"
#include "Tulvex/Core/Demo/Router.h"

using tulvex::MainDemoSceen;

namespace {

struct Route {
  const char* button;
  void (MainDemoSceen::*handler)();
  const char* path;
};

// The modules whose demos are not part of this build.
const Route kMissingRoutes[] = {
    {"AdsButton", &MainDemoSceen::OnAdsButtonClicked, "Tulvex/Ads/Demo/MoPubTestScene"},
    {"AudioButton", &MainDemoSceen::OnAudioDemoClicked, "Tulvex/Audio/Demo/AudioDemoScene"},
    {"InAppButton", &MainDemoSceen::OnInAppDemoClicked, "Tulvex/Billing/Demo/BillingDemoScene"},
    {"SafeAreaButton", &MainDemoSceen::OnSafeAreaDemoClicked,
     "Tulvex/Ui/SafeArea/Demo/SafeAreaDemoScene"},
    {"AbTestButton", &MainDemoSceen::OnAbTestDemoClicked, "Tulvex/AbTest/Demo/AbTestDemoScene"},
    {"UiModeButton", &MainDemoSceen::OnUiModeDemoClicked, "Tulvex/Ui/UiMode/Demo/UiModeDemoScene"},
    {"GameShellButton", &MainDemoSceen::OnGameShellDemoClicked,
     "Tulvex/GameShell/Internal/InternalResources/ShellLaunchScene"},
};

class MainDemoSceenTest : public ::testing::Test {
protected:
  MainDemoSceenTest() {
    demo.engine->LoadScene(scenes::kKitMainDemoScene);
    // The scene runs one frame before a test touches it.
    demo.Frames(1);
  }
  // Looked up by "Canvas" because the scene builder adds the menu component to the canvas object.
  MainDemoSceen& menu() { return demo.Get<MainDemoSceen>("Canvas"); }
  kitdemo::KitDemoScene demo;
};

TEST_F(MainDemoSceenTest, ARouteToAModuleOutsideTheBuildFailsInTheSceneLoaderWithItsPath) {
  for (const Route& r : kMissingRoutes) {
    SCOPED_TRACE(r.path);
    try {
      (menu().*r.handler)();
      ADD_FAILURE() << "the route loaded a scene";
    } catch (const std::runtime_error& e) {
      // The path is searched for together with its quotes, so a longer path that merely contains
      // it does not match.
      EXPECT_NE(std::string(e.what()).find(std::string("'") + r.path + "'"), std::string::npos)
          << e.what();
    }
    // A failed load must leave the menu active; the next round looks up its component again.
    EXPECT_EQ(demo.engine->activeScene(), scenes::kKitMainDemoScene);
  }
}

TEST_F(MainDemoSceenTest, TheGameEventRouteOpensTheConsoleAndTheMainRouteComesBack) {
  menu().OnGameEventDemoClicked();
  // The paths are spelled out here, so a change to the constants in KitScenes.h makes this test
  // fail.
  EXPECT_EQ(demo.engine->activeScene(), "Tulvex/GameEvent/Demo/GameEventDemoScene");
  tulvex::Router::GoToMainDemoScreen();
  EXPECT_EQ(demo.engine->activeScene(), "Tulvex/Core/Demo/MainDemoScene");
}

TEST_F(MainDemoSceenTest, TappingAMissingModuleLogsAnErrorAndTheMenuStaysUsable) {
  for (const Route& r : kMissingRoutes) {
    SCOPED_TRACE(r.button);
    // Emptied before each tap, so the count below belongs to this button alone.
    demo.log.Clear();
    demo.Tap(r.button);
    // Stops the test if it fails, because the next checks read the first line.
    ASSERT_EQ(demo.log.lines().size(), 1u);
    EXPECT_EQ(demo.log.lines()[0].type, platform::LogType::Error);
    EXPECT_NE(demo.log.lines()[0].text.find(r.path), std::string::npos) << demo.log.lines()[0].text;
    EXPECT_EQ(demo.engine->activeScene(), scenes::kKitMainDemoScene);
  }
  // After all the failed routes, one that works shows that the menu still reacts to taps.
  demo.Tap("GameEventButton");
  EXPECT_EQ(demo.engine->activeScene(), scenes::kKitGameEventDemoScene);
}

} // namespace

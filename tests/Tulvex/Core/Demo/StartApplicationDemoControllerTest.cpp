/*
 * Runs the start-up demo frame by frame at 1/60 s without a window, following the status label and
 * the active scene until the menu opens. A second test creates the controller with no loader and
 * expects a single failure and no scene.
 */
#include <gtest/gtest.h>

#include <string>

#include "Tulvex/Core/Demo/KitDemoScene.h"
#include "Tulvex/Core/Demo/StartApplicationDemoController.h"
#include "platform/ui/Text.h"

namespace {

TEST(StartApplicationDemoControllerTest, TheStartUpSceneLoadsTheDummyResourceThenOpensTheMenu) {
  kitdemo::KitDemoScene demo;
  demo.engine->LoadScene(scenes::kKitStartupScene);
  platform::Text& status = demo.Get<platform::Text>("StatusText");
  const std::string initial = status.text();

  demo.Frames(1); // start-up: the loader waits a frame
  EXPECT_EQ(status.text(), initial);
  demo.Frames(1);
  EXPECT_EQ(status.text(), "Dummy Resource ID#1 loading...");
  // The load began on the second frame, so 58 more make about 0.97 s, just short of the second it
  // takes.
  demo.Frames(58);
  EXPECT_EQ(status.text(), "Dummy Resource ID#1 loading...");
  EXPECT_EQ(demo.engine->activeScene(), scenes::kKitStartupScene);

  demo.Frames(3); // one second after the load began
  EXPECT_EQ(demo.engine->activeScene(), "Tulvex/Core/Demo/MainDemoScene");
  EXPECT_NE(demo.engine->Find("GameEventButton"), nullptr);
  EXPECT_FALSE(demo.log.Contains("Exception"));
}

TEST(StartApplicationDemoControllerTest, WithoutALoaderItFailsOnCreationAndLoadsNothing) {
  kitdemo::KitDemoScene demo;
  demo.engine->CreateObject("Controller").AddComponent<tulvex::StartApplicationDemoController>();
  demo.Frames(120);
  // The whole log is compared, so a message repeated in any of the 120 frames would fail this too.
  EXPECT_EQ(demo.log.texts(), std::vector<std::string>{"Exception in Awake on 'Controller': "
                                                       "Resource Loader cannot be null."});
  EXPECT_EQ(demo.engine->activeScene(), "");
}

} // namespace

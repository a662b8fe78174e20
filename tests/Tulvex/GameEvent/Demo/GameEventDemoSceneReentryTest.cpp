// The event console opened a second time in one run, as a game maker goes back and forth through
// the demo menu: its own sender removes itself as a duplicate, and the console works through the
// sender that lives on, as the first one did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tulvex/Core/Demo/KitDemoScene.h"
#include "Tulvex/Core/Demo/Router.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "platform/ui/Text.h"

namespace {

std::vector<std::string> Errors(const testsupport::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& line : log.lines())
    if (line.type == platform::LogType::Error) out.push_back(line.text);
  return out;
}

TEST(GameEventDemoSceneReentryTest, TheConsoleOpenedAgainWorksThroughTheSurvivingSender) {
  kitdemo::KitDemoScene demo;
  demo.engine->LoadScene(scenes::kKitMainDemoScene);
  demo.Frames(1);
  demo.Tap("GameEventButton");
  demo.Frames(1);
  const tulvex::GameEventSender* first = &tulvex::GameEventSender::Instance();
  demo.Tap("ButtonStartLevel");
  ASSERT_EQ(kittest::CountStored("start_level"), 1);

  tulvex::Router::GoToMainDemoScreen();
  demo.Frames(1);
  demo.Tap("GameEventButton");
  ASSERT_EQ(demo.engine->activeScene(), scenes::kKitGameEventDemoScene);
  demo.Frames(1);
  EXPECT_EQ(&tulvex::GameEventSender::Instance(), first);
  EXPECT_EQ(Errors(demo.log), std::vector<std::string>{});
  EXPECT_EQ(demo.Get<platform::Text>("FpsCounterText").text(), "60/60fps");
  EXPECT_EQ(demo.Get<platform::Text>("InputLevelIdText").text(), "2");

  // Its buttons are wired and its graph's statistics reach the events.
  demo.Tap("ButtonStartLevel");
  demo.Tap("ButtonEndLevel");
  demo.Tap("ButtonSendEvent");
  EXPECT_EQ(kittest::CountStored("end_level"), 1);
  EXPECT_EQ(kittest::CountStored("start_level"), 2);
  EXPECT_EQ(kittest::CountStored("demo_event"), 1);
  EXPECT_EQ(Errors(demo.log), std::vector<std::string>{});
}

} // namespace

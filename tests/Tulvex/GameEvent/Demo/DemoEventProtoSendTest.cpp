/*
 * Drives the demo console through its buttons and handlers and checks the "Test: " lines it logs
 * and the events it sends. The fixture wires a console to a kit scene by hand; a first frame lets
 * it fill its inputs and attach its listeners, after which `Run` or `Click` returns just what one
 * action produced. Handlers that report on a level need a started level, so most tests begin with
 * one. The last test opens the real console scene and works it with taps.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/Core/Demo/KitDemoScene.h"
#include "Tulvex/GameEvent/Demo/DemoEventProtoSend.h"
#include "Tulvex/GameEvent/KitTestScene.h"
#include "platform/engine/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

using nlohmann::json;
using platform::Button;
using platform::InputField;
using platform::Ref;
using tulvex::DemoEventProtoSend;

namespace {

using Field = Ref<InputField> DemoEventProtoSend::*;
using ButtonField = Ref<Button> DemoEventProtoSend::*;
using Handler = std::function<void(DemoEventProtoSend&)>;

// The console on a kit scene, with bare inputs, buttons and label as the scene would give them.
class DemoEventProtoSendTest : public ::testing::Test {
protected:
  // The target frame rate is a process-wide setting, so the old value is kept here and put back by
  // the destructor. The label tests rely on the 60 set below.
  DemoEventProtoSendTest() : oldFrameRate_(platform::Application::targetFrameRate()) {
    platform::Application::setTargetFrameRate(60);
    kit.Build();
    console = &kit.engine->CreateObject("Console").AddComponent<DemoEventProtoSend>();
    console->ApplicationGraph = platform::RefTo(*kit.graph);
    auto& label = kit.engine->CreateObject("FpsCounterText").AddComponent<platform::Text>();
    label.setText("-- fps");
    console->FpsCounterText = platform::RefTo(label);
    // Pointers to members let one loop create and assign every input; a new input of the console
    // has to be added to this list as well.
    for (Field f : {&DemoEventProtoSend::EventTypeInput, &DemoEventProtoSend::ValueInput,
                    &DemoEventProtoSend::InputLevelId, &DemoEventProtoSend::InputProgress,
                    &DemoEventProtoSend::InputScore, &DemoEventProtoSend::InputCurrencyChange,
                    &DemoEventProtoSend::InputActionName, &DemoEventProtoSend::InputMenuName})
      console->*f = platform::RefTo(kit.engine->CreateObject("input").AddComponent<InputField>());
    for (ButtonField b : kButtons)
      console->*b = platform::RefTo(kit.engine->CreateObject("button").AddComponent<Button>());
  }
  ~DemoEventProtoSendTest() override { platform::Application::setTargetFrameRate(oldFrameRate_); }

  // Runs `call` and gives the "Test: " lines and the events it produced.
  struct Outcome {
    std::vector<std::string> testLines;
    std::vector<kittest::SentEvent> events;
  };
  // Counts the log lines and stored events before the call and returns only what came after, so
  // earlier actions do not disturb a test. If `call` throws, the outcome is lost with it.
  Outcome Run(const std::function<void()>& call) {
    const size_t lines = kit.log.lines().size();
    const size_t events = kittest::StoredEvents().size();
    call();
    Outcome out;
    for (size_t i = lines; i < kit.log.lines().size(); ++i)
      if (kit.log.lines()[i].text.rfind("Test: ", 0) == 0)
        out.testLines.push_back(kit.log.lines()[i].text);
    const auto all = kittest::StoredEvents();
    // Takes the tail of the store, which presumes that `call` only adds events and removes none.
    out.events.assign(all.begin() + static_cast<long>(events), all.end());
    return out;
  }
  // Goes through the button's listeners, so it also shows that the button is connected to the
  // right handler.
  Outcome Click(ButtonField button) {
    return Run([&] { (console->*button)->onClick.Invoke(); });
  }

  static constexpr ButtonField kButtons[] = {
      &DemoEventProtoSend::ButtonStartLevel,     &DemoEventProtoSend::ButtonEndLevel,
      &DemoEventProtoSend::ButtonProgress,       &DemoEventProtoSend::ButtonScore,
      &DemoEventProtoSend::ButtonAddBonus,       &DemoEventProtoSend::ButtonAddObstacle,
      &DemoEventProtoSend::ButtonCurrencyChange, &DemoEventProtoSend::ButtonPerfectAction,
      &DemoEventProtoSend::ButtonGenericAction,  &DemoEventProtoSend::ButtonFinishAllLevel,
      &DemoEventProtoSend::ButtonEnterMenu,      &DemoEventProtoSend::ButtonExitMenu};

  kittest::KitScene kit;
  DemoEventProtoSend* console = nullptr;

private:
  int oldFrameRate_;
};

// The inputs and buttons were created bare, so their texts and listeners can only come from the
// console's start-up.
TEST_F(DemoEventProtoSendTest, StartUpFillsTheInputsAndWiresOneListenerPerButton) {
  kit.Frames(1);
  EXPECT_EQ(console->InputLevelId->text(), "2");
  EXPECT_EQ(console->InputProgress->text(), "0.25");
  EXPECT_EQ(console->InputScore->text(), "255");
  EXPECT_EQ(console->InputCurrencyChange->text(), "20");
  EXPECT_EQ(console->InputActionName->text(), "random-action-name");
  EXPECT_EQ(console->InputMenuName->text(), "random-menu-name");
  EXPECT_NE(kit.graph->GetProtoDataManager(), nullptr) << "the graph is switched on";
  // A second listener would make one press send its event twice.
  for (ButtonField b : kButtons) EXPECT_EQ((console->*b)->onClick.listenerCount(), 1u);
}

// The cases run in order on one console and build on each other. The bonus and obstacle presses
// send nothing themselves, but the end of the level then reports one of each; the currency goes
// from 0 to 20 and is checked again at the end.
TEST_F(DemoEventProtoSendTest, EachButtonWithTheDefaultInputsSendsWhatItStandsFor) {
  kit.Frames(1);
  // These two texts are for the free event at the end. They are set early, and none of the buttons
  // in between may use or change them.
  console->EventTypeInput->setText("console_check");
  console->ValueInput->setText("not { json");
  struct Case {
    const char* what;
    std::function<void()> press;
    std::vector<std::string> testLines;
    const char* type; // nullptr: no event; "": one event of any type
    json values;      // members the event's value holds
  };
  // The button is captured by value because the returned function runs long after `click` has
  // returned.
  auto click = [this](ButtonField b) { return [this, b] { (console->*b)->onClick.Invoke(); }; };
  // A level is started first: the statistics track only a started level.
  const Case cases[] = {
      {"start level",
       click(&DemoEventProtoSend::ButtonStartLevel),
       {"Test: 2"},
       "start_level",
       {{"levelId", 2}, {"level_max_obstacle", 10}, {"level_max_bonus", 0}}},
      {"progress",
       click(&DemoEventProtoSend::ButtonProgress),
       {"Test: 2 & 0.25"},
       "level_progress_change",
       {{"levelId", 2}, {"level_progress", 0.25}}},
      {"score, sent as the level's progress",
       click(&DemoEventProtoSend::ButtonScore),
       {"Test: 2 & 255"},
       "level_progress_change",
       {{"levelId", 2}, {"level_progress", 255.0}}},
      {"bonus", click(&DemoEventProtoSend::ButtonAddBonus), {}, nullptr, {}},
      {"obstacle", click(&DemoEventProtoSend::ButtonAddObstacle), {}, nullptr, {}},
      {"soft currency",
       click(&DemoEventProtoSend::ButtonCurrencyChange),
       {"Test: 20"},
       "",
       {{"old_value", 0}, {"new_value", 20}, {"reason", "test"}}},
      {"perfect action",
       click(&DemoEventProtoSend::ButtonPerfectAction),
       {"Test: random-action-name"},
       "perfect_action",
       {{"levelId", 2}, {"action", "random-action-name"}}},
      {"generic action",
       click(&DemoEventProtoSend::ButtonGenericAction),
       {"Test: random-action-name"},
       "generic_action",
       {{"levelId", 2}, {"action", "random-action-name"}, {"value", {{"test_value", "test"}}}}},
      {"enter menu",
       click(&DemoEventProtoSend::ButtonEnterMenu),
       {"Test: random-menu-name"},
       "enter_menu",
       {{"menu_name", "random-menu-name"}}},
      {"exit menu",
       click(&DemoEventProtoSend::ButtonExitMenu),
       {"Test: random-menu-name"},
       "exit_menu",
       {{"menu_name", "random-menu-name"}}},
      {"all levels", click(&DemoEventProtoSend::ButtonFinishAllLevel), {}, "finish_game", {}},
      {"end level",
       click(&DemoEventProtoSend::ButtonEndLevel),
       {"Test: 2"},
       "end_level",
       {{"levelId", 2}, {"win", true}, {"level_obstacle", 1}, {"level_bonus", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = Run(c.press);
    EXPECT_EQ(out.testLines, c.testLines);
    // Without an expected type the press must send nothing, and there is no value to parse.
    if (!c.type) {
      EXPECT_TRUE(out.events.empty());
      continue;
    }
    ASSERT_EQ(out.events.size(), 1u);
    if (*c.type) {
      EXPECT_EQ(out.events[0].type, c.type);
    }
    const json value = json::parse(out.events[0].value);
    // Only the members named in the case are compared, so times and frame rates can differ freely.
    // A case with empty values holds a null JSON, over which this loop does nothing.
    for (const auto& [key, expected] : c.values.items()) EXPECT_EQ(value.at(key), expected) << key;
    if (c.values.contains("value")) {
      EXPECT_EQ(value.at("value").size(), 1u) << "the one entry";
    }
  }
  EXPECT_EQ(kit.stats().GetSoftCurrencyBalance(), 20) << "the soft currency changed";
  EXPECT_EQ(kit.stats().GetTotalNbBonus(), 1);
  EXPECT_EQ(kit.stats().GetTotalNbObstacle(), 1);

  // The free event takes the two texts as they stand.
  const Outcome free = Run([this] { console->SendEvent(); });
  EXPECT_TRUE(free.testLines.empty());
  ASSERT_EQ(free.events.size(), 1u);
  EXPECT_EQ(free.events[0].type, "console_check");
  EXPECT_EQ(free.events[0].value, "not { json");
}

// A whole number must fill its input: "2.5", "0x2" and "255 points" are refused, not cut down to
// their leading digits. The fraction uses a point, so "0,25" fails too. 99999999999 is well formed
// but larger than an int can hold, which is why it gives another exception.
TEST_F(DemoEventProtoSendTest, ANumberInputThatDoesNotParseFailsBeforeLoggingOrSending) {
  kit.Frames(1);
  console->StartLevel(); // later handlers need a started level
  struct Case {
    Field input;
    const char* text;
    Handler handler;
    bool overflow;
  };
  const Case cases[] = {
      {&DemoEventProtoSend::InputLevelId, "abc", &DemoEventProtoSend::StartLevel, false},
      {&DemoEventProtoSend::InputLevelId, "", &DemoEventProtoSend::StopLevel, false},
      {&DemoEventProtoSend::InputLevelId, "2.5", &DemoEventProtoSend::ProgressChange, false},
      {&DemoEventProtoSend::InputLevelId, "0x2", &DemoEventProtoSend::ScoreChange, false},
      {&DemoEventProtoSend::InputLevelId, " ", &DemoEventProtoSend::PerfectAction, false},
      {&DemoEventProtoSend::InputLevelId, "two", &DemoEventProtoSend::GenericAction, false},
      {&DemoEventProtoSend::InputLevelId, "99999999999", &DemoEventProtoSend::StartLevel, true},
      {&DemoEventProtoSend::InputProgress, "0,25", &DemoEventProtoSend::ProgressChange, false},
      {&DemoEventProtoSend::InputProgress, "", &DemoEventProtoSend::ProgressChange, false},
      {&DemoEventProtoSend::InputScore, "255 points", &DemoEventProtoSend::ScoreChange, false},
      {&DemoEventProtoSend::InputCurrencyChange, "+-20", &DemoEventProtoSend::CurrencyChange,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // The good text is put back after each case, so that only one input is wrong at a time and the
    // failure belongs to it.
    const std::string kept = (console->*c.input)->text();
    (console->*c.input)->setText(c.text);
    std::string failure = "nothing";
    // The exception is caught inside the call so that `Run` still returns, and the case can check
    // that nothing was logged or sent before the failure.
    const Outcome out = Run([this, &c, &failure] {
      try {
        // Each handler is a pointer to a member function, which `std::function` calls on the
        // console passed to it.
        c.handler(*console);
      } catch (const std::invalid_argument&) {
        failure = "invalid_argument";
      } catch (const std::out_of_range&) {
        failure = "out_of_range";
      }
    });
    EXPECT_EQ(failure, c.overflow ? "out_of_range" : "invalid_argument");
    EXPECT_TRUE(out.testLines.empty());
    EXPECT_TRUE(out.events.empty());
    (console->*c.input)->setText(kept);
  }
}

TEST_F(DemoEventProtoSendTest, NumbersMayHaveASignSpacesAndAnExponent) {
  kit.Frames(1);
  // Spaces on both sides and a plus sign are accepted, and the log shows the parsed number 7 and
  // not the text.
  console->InputLevelId->setText(" +7 ");
  // -1.5e-1 is -0.15. The value has passed through a float and its JSON text, so it is compared
  // with a float's tolerance below.
  console->InputProgress->setText("-1.5e-1");
  EXPECT_EQ(Click(&DemoEventProtoSend::ButtonStartLevel).testLines,
            std::vector<std::string>{"Test: 7"});
  const Outcome out = Click(&DemoEventProtoSend::ButtonProgress);
  EXPECT_EQ(out.testLines, std::vector<std::string>{"Test: 7 & -0.15"});
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_FLOAT_EQ(json::parse(out.events[0].value).at("level_progress").get<float>(), -0.15f);
}

TEST_F(DemoEventProtoSendTest, EndingALevelGivesTheAdvertStrategyItsChanceAfterTheEvent) {
  kit.Frames(1);
  console->StartLevel();
  // Keeps the types in sending order, as the advert has to come after the end of the level.
  auto types = [](const Outcome& o) {
    std::vector<std::string> t;
    for (const auto& e : o.events) t.push_back(e.type);
    return t;
  };
  EXPECT_EQ(types(Click(&DemoEventProtoSend::ButtonEndLevel)),
            std::vector<std::string>{"end_level"})
      << "too early for an advert";
  // Called directly and not through `Run`, so its start event stays out of the list compared
  // below.
  console->StartLevel();
  // 31 seconds are enough for the strategy to allow an advert; the first level ended right after
  // the start-up.
  kit.Seconds(31);
  EXPECT_EQ(types(Click(&DemoEventProtoSend::ButtonEndLevel)),
            (std::vector<std::string>{"end_level", "simulate_ad_display"}));
}

TEST_F(DemoEventProtoSendTest, TheFrameRateLabelShowsTheMonitorAgainstTheTarget) {
  // Switched off before the first frame, so the monitor has no chance to report and the label
  // keeps its text.
  kit.fps->setEnabled(false);
  kit.Frames(3);
  EXPECT_EQ(console->FpsCounterText->text(), "-- fps") << "the scene's text until a first event";
  kit.fps->setEnabled(true);
  kit.Frames(1);
  EXPECT_EQ(console->FpsCounterText->text(), "60/60fps");
  platform::Application::setTargetFrameRate(30);
  // The target alone does not change how long these frames are. They are given as 1/30 s, and
  // there are 20 of them so that the measured rate can settle at 30 as well.
  kit.Frames(20, 1.0f / 30);
  EXPECT_EQ(console->FpsCounterText->text(), "30/30fps");

  // Gone with the console: the monitor no longer writes into the label.
  kit.engine->DestroyImmediate(console->gameObject());
  auto& label = *kit.engine->Find("FpsCounterText")->GetComponent<platform::Text>();
  label.setText("left alone");
  kit.Frames(2);
  EXPECT_EQ(label.text(), "left alone");
}

// The console scene as a game maker opens it: its inputs show their defaults and its buttons
// and toggle work through taps.
TEST(GameEventDemoSceneTest, TheConsoleSceneWorksThroughItsButtons) {
  kitdemo::KitDemoScene demo;
  demo.engine->LoadScene(scenes::kKitGameEventDemoScene);
  demo.Frames(1);
  EXPECT_EQ(demo.Get<platform::Text>("InputLevelIdText").text(), "2");
  EXPECT_EQ(demo.Get<platform::Text>("InputProgressText").text(), "0.25");
  EXPECT_EQ(demo.Get<platform::Text>("InputMenuNameText").text(), "random-menu-name");
  EXPECT_EQ(demo.Get<platform::Text>("FpsCounterText").text(), "60/60fps");

  demo.Tap("ButtonStartLevel");
  demo.Tap("ButtonScore");
  demo.Tap("ButtonSendEvent");
  const auto events = kittest::StoredEvents();
  // One event for each tap. The first two depend on their order, as the progress event needs the
  // started level.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, "start_level");
  EXPECT_EQ(json::parse(events[1].value).at("level_progress"), 255.0);
  EXPECT_EQ(events[2].type, "demo_event");

  const std::string crash = "test exception please ignore";
  // Counts the log lines that contain the text, wherever it stands in the line; each comparison
  // adds 0 or 1.
  auto crashes = [&] {
    int n = 0;
    for (const auto& l : demo.log.lines()) n += l.text.find(crash) != std::string::npos;
    return n;
  };
  demo.Frames(30);
  EXPECT_EQ(crashes(), 0) << "off until asked for";
  demo.Tap("CrashTesterToggle");
  // One tap is enough for the first crash, because the tester raises on its first update.
  EXPECT_EQ(crashes(), 1);
  EXPECT_EQ(demo.Get<platform::Text>("CrashTesterToggleLabel").text(), "Crash tester: on");
  demo.Tap("CrashTesterToggle");
  // 600 frames are more than the 501 between two raises, so a tester that was still running would
  // have raised again.
  demo.Frames(600);
  EXPECT_EQ(crashes(), 1);
  EXPECT_EQ(demo.Get<platform::Text>("CrashTesterToggleLabel").text(), "Crash tester: off");
}

} // namespace

// The kit's event console: the kit's objects (event sender, time tracker, frame-rate monitor and
// the graph wired to them), the console with its inputs and buttons, and the crash tester behind
// a toggle.
#include "Tulvex/GameEvent/Demo/CrashTesterBehavior.h"
#include "Tulvex/GameEvent/Demo/DemoEventProtoSend.h"
#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/Tulvex.h"
#include "platform/storage/DataFolder.h"
#include "scenes/KitScenes.h"
#include "scenes/SceneCatalogue.h"

namespace scenes {

using namespace platform;
using namespace kit_ui;

namespace {

// A caption with its input below it, in a cell of the given width.
Ref<InputField> LabelledInput(GameObject* card, const std::string& name, float x, float top,
                              const std::string& caption, const std::string& placeholder) {
  // Here top is the upper edge of the cell. Taking positions as centres, the caption covers top to
  // top - 50 and the input top - 55 to top - 145, which leaves 5 units between them.
  Caption(card, name + "Caption", kTop, {460, 50}, {x, top - 25}, caption);
  return RefTo(&TextInput(card, name, kTop, {460, 90}, {x, top - 100}, placeholder));
}

} // namespace

// Registered in KitScenes.cpp under kKitGameEventDemoScene. The kit is started before the console
// is created, because the console is handed the kit's graph; the inputs and buttons are then
// stored in the console's fields as they are made.
void BuildKitGameEventDemoScene() {
  GameObject& canvas = KitCanvas();

  Text& title =
      UiLabel(&canvas, "Title", kTopLeft, {760, 110}, {440, -95}, "Game Event Console", 56, kLight);
  title.alignment = TextAnchor::MiddleLeft;
  Text& fpsText =
      UiLabel(&canvas, "FpsCounterText", kTopRight, {240, 110}, {-180, -95}, "-- fps", 44, kMuted);
  fpsText.alignment = TextAnchor::MiddleRight;

  // The kit.
  // Started through the front door as the game is; the console switches the statistics on.
  tulvex::Options options;
  options.appId = kGameAppId;
  options.appVersion = FRUITMERGE_VERSION;
  options.dataFolder = DataFolder::persistentDataPath();
  options.loop = tulvex::Loop::CurrentEngine;
  options.startStatistics = false;
  // The graph pointer is dereferenced at once, so the scene depends on the start having produced a
  // graph.
  tulvex::ApplicationGraph& graph = *tulvex::Start(options).graph();

  GameObject& consoleObject = GameObject::Create("DemoEventProtoSend");
  auto& console = consoleObject.AddComponent<tulvex::DemoEventProtoSend>();
  // These fields are set after AddComponent has returned, so code that runs inside that call
  // cannot use them yet.
  console.ApplicationGraph = RefTo(&graph);
  console.FpsCounterText = RefTo(&fpsText);

  // The values the handlers read; the console fills them on start-up.
  GameObject& values = Card(&canvas, "Values", kTop, {1000, 520}, {0, -430});
  // Two columns at x -240 and 240 hold inputs 460 wide, 20 units apart. The rows start 160 units
  // below each other, which covers the 145 units of a caption with its input and leaves 15 free.
  console.InputLevelId = LabelledInput(&values, "InputLevelId", -240, -20, "Level id", "integer");
  console.InputProgress =
      LabelledInput(&values, "InputProgress", 240, -20, "Progress", "decimal number");
  console.InputScore = LabelledInput(&values, "InputScore", -240, -180, "Score", "integer");
  console.InputCurrencyChange =
      LabelledInput(&values, "InputCurrencyChange", 240, -180, "Soft currency", "integer");
  console.InputActionName =
      LabelledInput(&values, "InputActionName", -240, -340, "Action name", "text");
  console.InputMenuName = LabelledInput(&values, "InputMenuName", 240, -340, "Menu name", "text");

  // One button per typed event or statistic, three to a row.
  GameObject& actions = Card(&canvas, "Actions", kTop, {1000, 610}, {0, -1015});
  // The pointer to member lets a single loop fill console fields that have different names.
  struct Action {
    const char* name;
    const char* caption;
    Ref<Button> tulvex::DemoEventProtoSend::*field;
  };
  const Action table[] = {
      {"ButtonStartLevel", "Start level", &tulvex::DemoEventProtoSend::ButtonStartLevel},
      {"ButtonEndLevel", "End level", &tulvex::DemoEventProtoSend::ButtonEndLevel},
      {"ButtonProgress", "Progress", &tulvex::DemoEventProtoSend::ButtonProgress},
      {"ButtonScore", "Score", &tulvex::DemoEventProtoSend::ButtonScore},
      {"ButtonAddBonus", "Add bonus", &tulvex::DemoEventProtoSend::ButtonAddBonus},
      {"ButtonAddObstacle", "Add obstacle", &tulvex::DemoEventProtoSend::ButtonAddObstacle},
      {"ButtonCurrencyChange", "Currency", &tulvex::DemoEventProtoSend::ButtonCurrencyChange},
      {"ButtonPerfectAction", "Perfect action", &tulvex::DemoEventProtoSend::ButtonPerfectAction},
      {"ButtonGenericAction", "Generic action", &tulvex::DemoEventProtoSend::ButtonGenericAction},
      {"ButtonFinishAllLevel", "All levels done",
       &tulvex::DemoEventProtoSend::ButtonFinishAllLevel},
      {"ButtonEnterMenu", "Enter menu", &tulvex::DemoEventProtoSend::ButtonEnterMenu},
      {"ButtonExitMenu", "Exit menu", &tulvex::DemoEventProtoSend::ButtonExitMenu},
  };
  // The bound repeats the number of rows in the table: a row added there gets no button until the
  // bound is raised with it.
  for (int i = 0; i < 12; ++i) {
    // The remainder picks the column and the whole-number quotient the row. For i = 7, "Perfect
    // action", that is column 1 and row 2, so x = 0 and y = -90 - 284 = -374.
    const float x = -320.0f + 320.0f * static_cast<float>(i % 3);
    const float y = -90.0f - 142.0f * static_cast<float>(i / 3);
    Button& button =
        CaptionButton(&actions, table[i].name, kTop, {300, 120}, {x, y}, table[i].caption, 34);
    // Only the reference is stored here; no click listener is added, unlike for the send button
    // below.
    console.*(table[i].field) = RefTo(&button);
  }

  // A free event from two texts.
  GameObject& freeEvent = Card(&canvas, "FreeEvent", kTop, {1000, 300}, {0, -1500});
  console.EventTypeInput =
      LabelledInput(&freeEvent, "EventTypeInput", -240, -20, "Event type", "type");
  // Starting texts, so that the send button has a type and a value before anything is typed.
  console.EventTypeInput->setText("demo_event");
  console.ValueInput = LabelledInput(&freeEvent, "ValueInput", 240, -20, "Value", "value");
  console.ValueInput->setText("from the console");
  Button& send =
      CaptionButton(&freeEvent, "ButtonSendEvent", kTop, {460, 100}, {0, -235}, "Send event", 40);
  Ref<tulvex::DemoEventProtoSend> handlers = RefTo(&console);
  // The listener outlives this function, so it keeps its own copy of the Ref instead of capturing
  // the local variables by reference.
  send.onClick.AddListener([handlers] { handlers->SendEvent(); });

  // The crash tester, off until asked for.
  GameObject& testerObject = GameObject::Create("CrashTester");
  auto& tester = testerObject.AddComponent<tulvex::CrashTesterBehavior>();
  // Switched off right after it is added, to agree with the "off" caption that the toggle starts
  // with.
  tester.setEnabled(false);
  // Stays null until CaptionButton writes the caption's label through the pointer passed as its
  // last argument, so it may be used only after that call.
  Text* toggleLabel = nullptr;
  Button& toggle = CaptionButton(&canvas, "CrashTesterToggle", kTop, {620, 100}, {0, -1725},
                                 "Crash tester: off", 40, &toggleLabel);
  UiLabel(&canvas, "CrashTesterHint", kTop, {1000, 60}, {0, -1820},
          "When on: a test error on its first frame, then on every 501st.", 30, kMuted, false);
  Ref<tulvex::CrashTesterBehavior> testerRef = RefTo(&tester);
  Ref<Text> toggleText = RefTo(toggleLabel);
  // The tester's enabled state is the only record of on or off. The caption is chosen by reading
  // that state back after the flip, so the two stay in step: the first click enables the tester
  // and shows "Crash tester: on".
  toggle.onClick.AddListener([testerRef, toggleText] {
    testerRef->setEnabled(!testerRef->enabled());
    toggleText->setText(testerRef->enabled() ? "Crash tester: on" : "Crash tester: off");
  });
}

} // namespace scenes

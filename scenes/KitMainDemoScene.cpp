// The kit's demo menu: one button per module demo. Modules that are not part of this build make
// the scene loader log an error for their button, and the menu stays where it is.
#include <string>

#include "Tulvex/Core/Demo/MainDemoSceen.h"
#include "scenes/KitScenes.h"

namespace scenes {

using namespace platform;
using namespace kit_ui;

void BuildKitMainDemoScene() {
  GameObject& canvas = KitCanvas();
  UiLabel(&canvas, "Title", kTop, {1000, 140}, {0, -170}, "Tulvex Demo", 100, kLight);
  UiLabel(&canvas, "Subtitle", kTop, {1000, 70}, {0, -270}, "Choose a module's demo", 44, kMuted,
          false);

  auto& menu = canvas.AddComponent<tulvex::MainDemoSceen>();
  Ref<tulvex::MainDemoSceen> handlers = RefTo(&menu);
  struct Entry {
    const char* name;
    const char* caption;
    void (tulvex::MainDemoSceen::*handler)();
  };
  const Entry entries[] = {
      {"AdsButton", "Ads", &tulvex::MainDemoSceen::OnAdsButtonClicked},
      {"AudioButton", "Audio", &tulvex::MainDemoSceen::OnAudioDemoClicked},
      {"GameEventButton", "Game events", &tulvex::MainDemoSceen::OnGameEventDemoClicked},
      {"InAppButton", "In-app purchases", &tulvex::MainDemoSceen::OnInAppDemoClicked},
      {"SafeAreaButton", "Safe area", &tulvex::MainDemoSceen::OnSafeAreaDemoClicked},
      {"AbTestButton", "A/B tests", &tulvex::MainDemoSceen::OnAbTestDemoClicked},
      {"UiModeButton", "UI mode", &tulvex::MainDemoSceen::OnUiModeDemoClicked},
      {"GameShellButton", "Game shell", &tulvex::MainDemoSceen::OnGameShellDemoClicked},
  };
  float y = -420;
  for (const Entry& e : entries) {
    Button& button = CaptionButton(&canvas, e.name, kTop, {720, 150}, {0, y}, e.caption, 52);
    auto handler = e.handler;
    button.onClick.AddListener([handlers, handler] { ((*handlers).*handler)(); });
    y -= 172;
  }

  UiLabel(&canvas, "Footer", kBottom, {960, 100}, {0, 90},
          "A demo that is not in this build only logs an error.", 32, kMuted, false);
}

} // namespace scenes

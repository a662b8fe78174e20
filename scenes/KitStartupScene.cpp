// The kit's start-up scene: a status label, the required-resource loader writing into it, and the
// demo controller that opens the demo menu once everything is loaded.
#include "Tulvex/Core/Demo/StartApplicationDemoController.h"
#include "Tulvex/Core/RequiredResourceLoader.h"
#include "scenes/KitScenes.h"

namespace scenes {

using namespace platform;
using namespace kit_ui;

void BuildKitStartupScene() {
  GameObject& canvas = KitCanvas();
  UiLabel(&canvas, "Title", kTop, {1000, 160}, {0, -420}, "Tulvex Kit", 110, kLight);
  UiLabel(&canvas, "Subtitle", kTop, {1000, 80}, {0, -540}, "Analytics kit demo", 48, kMuted,
          false);

  GameObject& card = Card(&canvas, "StatusCard", kCenter, {940, 300}, {0, -40});
  UiLabel(&card, "Heading", kTop, {860, 80}, {0, -70}, "Loading required resources", 42, kMuted,
          false);
  Text& status =
      UiLabel(&card, "StatusText", kCenter, {880, 100}, {0, -30}, "Starting...", 44, kLight);

  UiLabel(&canvas, "Hint", kBottom, {1000, 80}, {0, 160},
          "The demo menu opens once everything is loaded.", 34, kMuted, false);

  GameObject& loaderObject = GameObject::Create("RequiredResourceLoader");
  auto& loader = loaderObject.AddComponent<tulvex::RequiredResourceLoader>();
  loader.InternalStatusText = RefTo(&status);

  GameObject& controllerObject = GameObject::Create("StartApplicationDemoController");
  auto& controller = controllerObject.AddComponent<tulvex::StartApplicationDemoController>();
  controller.InternalResourceLoader = RefTo(&loader);
}

} // namespace scenes

#include "scenes/KitScenes.h"

#include "platform/engine/Engine.h"
#include "scenes/SceneCatalogue.h"

namespace scenes {

// The kit's demo scenes: the start-up loader, the demo menu and the event console. The menu's
// other routes lead to modules that are not part of this build.
void RegisterKitScenes() {
  platform::Engine::RegisterScene(kKitStartupScene, BuildKitStartupScene);
  platform::Engine::RegisterScene(kKitMainDemoScene, BuildKitMainDemoScene);
  platform::Engine::RegisterScene(kKitGameEventDemoScene, BuildKitGameEventDemoScene);
}

} // namespace scenes

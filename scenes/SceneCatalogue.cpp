/*
 * Registers the game, the physics playground and the kit's scenes, each path with its builder.
 */
#include "scenes/SceneCatalogue.h"

#include "platform/engine/Engine.h"

namespace scenes {

void RegisterAllScenes() {
  platform::Engine::RegisterScene(kGameScene, BuildGameScene);
  platform::Engine::RegisterScene(kPhysicsDemoScene, BuildPhysicsDemoScene);
  RegisterKitScenes();
}

} // namespace scenes

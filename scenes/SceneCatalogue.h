#pragma once

#include <functional>

namespace tulvex {
class ApplicationGraph;
}

namespace scenes {

inline constexpr const char* kGameScene = "FruitMerge/GameScene";
inline constexpr const char* kPhysicsDemoScene = "Demo/PhysicsPlayground";

// Registers every scene of the app by its path.
void RegisterAllScenes();

// Scene builders, one per file.
void BuildGameScene();
// The game's app identifier: its User-Agent, "bundle" and desktop files.
inline constexpr const char* kGameAppId = "com.tulvex.fruitmerge";
// The kit as the game scene starts it, through the kit's front door; the graph the game manager
// reports through.
tulvex::ApplicationGraph& StartGameKit();
// The game scene with the kit started by `startKit` (a test gives the components wired by hand).
void BuildGameSceneWith(const std::function<tulvex::ApplicationGraph&()>& startKit);
void BuildPhysicsDemoScene();
void RegisterKitScenes();

} // namespace scenes

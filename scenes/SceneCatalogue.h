#pragma once

namespace scenes {

inline constexpr const char* kGameScene = "FruitMerge/GameScene";
inline constexpr const char* kPhysicsDemoScene = "Demo/PhysicsPlayground";

// Registers every scene of the app by its path.
void RegisterAllScenes();

// Scene builders, one per file.
void BuildGameScene();
void BuildPhysicsDemoScene();
void RegisterKitScenes();

} // namespace scenes

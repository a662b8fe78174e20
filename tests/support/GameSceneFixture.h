#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Vector.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace game {
class DeathZone;
class GBowl;
class GFruit;
class GFruitCreator;
class GameManager;
class GameUI;
class HandeTouch;
} // namespace game

namespace testsupport {

// The game scene as the app runs it, headless: the app's modules on a 1080 x 1920 screen, a fresh
// data folder, the network forced offline, a seeded random generator and frames of a fixed delta.
// Pointer input goes through the real input queue and UI event system, in screen pixels with the
// origin at the bottom-left corner. Everything static that the game keeps is checked empty again
// once the engine is gone.
class GameSceneFixture {
public:
  static constexpr float kDelta = 1.0f / 60;

  struct Options {
    uint64_t seed = 1;
    int width = 1080;
    int height = 1920;
    std::optional<int> storedBestScore; // in the preferences before the scene loads
    bool window = false;                // draw into a real window (a display is needed)
    std::function<void()> beforeLoad;   // runs in the data folder before the scene loads
    // A data folder kept by the caller instead of a fresh one: a second fixture on the same
    // folder is a restart of the app.
    std::optional<std::filesystem::path> dataFolder;
    // Another scene to load instead of the game's (a variant a test registered).
    std::string scene;
  };
  GameSceneFixture() : GameSceneFixture(Options{}) {}
  explicit GameSceneFixture(Options options);
  ~GameSceneFixture();
  GameSceneFixture(const GameSceneFixture&) = delete;
  GameSceneFixture& operator=(const GameSceneFixture&) = delete;

  platform::Engine& engine() { return *engine_; }
  game::GameManager& manager();
  game::GFruitCreator& dropper();
  game::GBowl& bowl();
  game::DeathZone& zone();
  game::GameUI& ui();
  game::HandeTouch& touch();
  platform::GameObject& Object(const std::string& name); // throws when absent or hidden

  void Frames(int n, float dt = kDelta);
  // Frames of `dt` until at least `seconds` of game time have passed.
  void Seconds(float seconds, float dt = kDelta);
  // Frames until `done` holds, at most `maxSeconds` of game time; whether it came true.
  bool RunUntil(const std::function<bool()>& done, float maxSeconds, float dt = kDelta);
  // Runs `action` inside the next frame (in the frame ticks), as game code would run it.
  void InFrame(std::function<void()> action);

  // Pointer input, queued for the next frame.
  void Press(platform::Vector2 screen);
  void Move(platform::Vector2 screen);
  void Release(platform::Vector2 screen);
  platform::Vector2 ToScreen(platform::Vector2 world) const;
  platform::Vector2 ScreenCentreOf(const std::string& objectName);
  // A tap on a UI element: press and release in one frame, then that frame.
  void TapObject(const std::string& objectName);

  // Presses the start button and plays on until the bowl has been reset and the first fruit of
  // the round waits at the spawn point.
  void StartRound();
  // A fruit of `kind` made by the dropper at `world`, started (so kinematic, collider off).
  game::GFruit& MakeFruit(int kind, platform::Vector2 world);
  // The same, thrown: it falls and collides from the next physics step on.
  game::GFruit& DropFruit(int kind, platform::Vector2 world);
  std::vector<game::GFruit*> Fruits() const;

  // Writes the last drawn frame as PNG; only with a window.
  void SaveScreenshot(const std::string& path);

  LogCapture& log() { return log_; }
  const TempDir& dataDir() const { return dataDir_; }

private:
  TempDir dataDir_;
  LogCapture log_;
  std::optional<platform::Engine> engine_;
  std::vector<std::function<void()>> inFrame_;
};

} // namespace testsupport

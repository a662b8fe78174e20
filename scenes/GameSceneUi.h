#pragma once

namespace game {
class GameUI;
class HandeTouch;
} // namespace game
namespace platform {
class Button;
}

namespace scenes {

// What the rest of the game scene (and the autoplay bot) holds on to from the screens.
struct GameSceneUi {
  game::GameUI* gameUi = nullptr;
  game::HandeTouch* touch = nullptr;
  platform::Button* startButton = nullptr;
  platform::Button* restartButton = nullptr;
  platform::Button* hammerButton = nullptr;
  platform::Button* ladderButton = nullptr;
};

// The canvas with the touch area under the three screens: start screen, HUD, end screen.
GameSceneUi BuildGameSceneUi();

} // namespace scenes

#pragma once

namespace game {
class GameUI;
class HandeTouch;
} // namespace game
namespace platform {
class Button;
class Text;
} // namespace platform

namespace scenes {

// What the rest of the game scene (and the autoplay bot) holds on to from the screens.
struct GameSceneUi {
  game::GameUI* gameUi = nullptr;
  game::HandeTouch* touch = nullptr;
  platform::Button* startButton = nullptr;
  platform::Button* restartButton = nullptr;
  platform::Button* hammerButton = nullptr;
  platform::Button* ladderButton = nullptr;
  platform::Button* pauseButton = nullptr;
  platform::Text* dangerTimer = nullptr;
};

// The HUD's measures in canvas units: the canvas is the reference (a 9:16 phone) fitted inside
// the screen, so the smallest phone (320 x 480 CSS px) draws a unit at a quarter of a pixel: a
// button of 176 units is 44 px there, a text of 44 units 11 px.
inline constexpr float kHudWidth = 1080;
inline constexpr float kHudHeight = 1920;
inline constexpr float kHudButton = 176;
inline constexpr float kHudMargin = 10;
inline constexpr float kHudGap = 12;
inline constexpr float kHudRowY = kHudButton / 2 + 8;
inline constexpr float kBadge = 64;
inline constexpr int kSmallestText = 44;
inline constexpr float kPlaqueWidth = kHudWidth - 2 * kHudMargin - 4 * kHudButton - 4 * kHudGap;
// How far above the play area's bottom the row reaches (the badges stand out of the buttons).
inline constexpr float kHudRowReach = kHudRowY + kHudButton / 2 + 12 + 8;
inline constexpr int kChainKinds = 11;
inline constexpr float kChainIcon = 52;
inline constexpr float kChainGap = 8;
inline constexpr float ChainIconSize(int kind) { return 32 + 2 * (kind - 1); }

// The canvas with the touch area under the three screens: start screen, HUD, end screen.
GameSceneUi BuildGameSceneUi();

} // namespace scenes

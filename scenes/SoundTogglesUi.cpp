/*
 * Builds two round switches on the HUD and connects them to one SoundToggles component on the
 * canvas. Switch makes the image, button, label and CheckBoxColor on or under one object;
 * BuildSoundToggles gives both looks to the handler and sends each button's click to it.
 */
#include "scenes/SoundTogglesUi.h"

#include "game/CheckBoxColor.h"
#include "game/SoundToggles.h"
#include "platform/ui/Button.h"
#include "scenes/UiBuilder.h"

namespace scenes {

using namespace platform;
using namespace game;

namespace {

const Color kOn{1, 1, 1, 1};
const Color kOff{0.5f, 0.5f, 0.5f, 0.8f};
const Color kInk{0.35f, 0.2f, 0.1f, 1};
constexpr float kRowY = 64; // the HUD row on the floor
constexpr float kSize = 84;

CheckBoxColor& Switch(GameObject& hud, const std::string& name, float x, const std::string& mark) {
  Image& image =
      UiImage(&hud, name, kBottomLeft, {kSize, kSize}, {x, kRowY}, UiSprite("button_round"));
  image.gameObject().AddComponent<Button>();
  UiLabel(&image.gameObject(), name + "Label", kStretch, {0, 0}, {0, 2}, mark, 40, kInk);
  auto& look = image.gameObject().AddComponent<CheckBoxColor>();
  look.image = RefTo(&image);
  look.inableSpt = kOn;
  look.disableSpt = kOff;
  return look;
}

} // namespace

SoundToggles& BuildSoundToggles(GameObject& canvas, GameObject& hud) {
  // The centres are 94 units apart and each switch is 84 wide, which leaves a gap of 10.
  CheckBoxColor& sound = Switch(hud, "SoundToggle", 222, "FX");
  CheckBoxColor& music = Switch(hud, "MusicToggle", 316, "\u266B");
  auto& toggles = canvas.AddComponent<SoundToggles>();
  toggles.soundCheck = RefTo(&sound);
  toggles.musicCheck = RefTo(&music);
  Ref<SoundToggles> handler = RefTo(&toggles);
  // The button is used without a null check because Switch has put one on the same object as the
  // returned look.
  sound.gameObject().GetComponent<Button>()->onClick.AddListener(
      [handler] { handler->ToggleSound(); });
  music.gameObject().GetComponent<Button>()->onClick.AddListener(
      [handler] { handler->ToggleMusic(); });
  return toggles;
}

} // namespace scenes

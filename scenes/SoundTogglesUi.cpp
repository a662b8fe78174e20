/*
 * Puts two word buttons on the panel and one SoundToggles on the canvas, then ties them both ways.
 * The component gets a reference to each button's CheckBoxColor, and each button's click calls
 * back into the component. The switches are built first because the wiring needs references to
 * them.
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
constexpr float kRowY = -220; // under the pause panel's resume and restart buttons

// Words rather than symbols: every glyph is in the bundled fonts, the browser's cut-down ones too.
CheckBoxColor& Switch(GameObject& panel, const std::string& name, float x,
                      const std::string& word) {
  Image& image = UiImage(&panel, name, kCenter, {300, 180}, {x, kRowY}, UiSprite("button"));
  image.gameObject().AddComponent<Button>();
  UiLabel(&image.gameObject(), name + "Label", kStretch, {0, 0}, {0, 6}, word, 56, kInk);
  auto& look = image.gameObject().AddComponent<CheckBoxColor>();
  look.image = RefTo(&image);
  look.inableSpt = kOn;
  look.disableSpt = kOff;
  return look;
}

} // namespace

SoundToggles& BuildSoundToggles(GameObject& canvas, GameObject& panel) {
  // Centres 340 apart and buttons 300 wide leave a gap of 40 between the two.
  CheckBoxColor& sound = Switch(panel, "SoundToggle", -170, "Sound");
  CheckBoxColor& music = Switch(panel, "MusicToggle", 170, "Music");
  auto& toggles = canvas.AddComponent<SoundToggles>();
  toggles.soundCheck = RefTo(&sound);
  toggles.musicCheck = RefTo(&music);
  // The listeners outlive this call, so each keeps its own copy of this Ref and captures no local
  // by reference.
  Ref<SoundToggles> handler = RefTo(&toggles);
  // Dereferenced without a check because Switch has put a Button on the same object.
  sound.gameObject().GetComponent<Button>()->onClick.AddListener(
      [handler] { handler->ToggleSound(); });
  music.gameObject().GetComponent<Button>()->onClick.AddListener(
      [handler] { handler->ToggleMusic(); });
  return toggles;
}

} // namespace scenes

// A gamepad's stick, pad and buttons as the game's keys, from the events SDL sends.
#include <gtest/gtest.h>

#include "platform/render/Gamepad.h"

namespace {

using platform::Gamepad;

// A left stick movement along x; the value must fit SDL's signed 16-bit range, -32768 to 32767.
SDL_Event Axis(int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  e.caxis.value = static_cast<Sint16>(value);
  return e;
}

SDL_Event Button(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.cbutton.button = button;
  return e;
}

TEST(GamepadTest, StickPadAndButtonsAreTheGamesKeys) {
  Gamepad pad;
  using Keys = std::vector<int>;
  EXPECT_EQ(pad.Handle(Axis(-30000)), Keys{SDLK_LEFT});
  // Handle reports new presses only, so the pad has to remember the held direction between events.
  EXPECT_EQ(pad.Handle(Axis(-31000)), Keys{}); // still held: no second press
  EXPECT_EQ(pad.Handle(Axis(-2000)), Keys{});  // back in the dead zone
  EXPECT_EQ(pad.Handle(Axis(30000)), Keys{SDLK_RIGHT});
  EXPECT_EQ(pad.Handle(Axis(0)), Keys{});
  EXPECT_EQ(pad.Handle(Button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A)),
            Keys{SDLK_SPACE});
  EXPECT_EQ(pad.Handle(Button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN)),
            Keys{SDLK_SPACE});
  EXPECT_EQ(pad.Handle(Button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START)),
            Keys{SDLK_ESCAPE});
  EXPECT_EQ(pad.Handle(Button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT)),
            Keys{SDLK_LEFT});
  // A release yields no key.
  EXPECT_EQ(pad.Handle(Button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_LEFT)), Keys{});
  SDL_Event other{};
  other.type = SDL_MOUSEMOTION;
  EXPECT_EQ(pad.Handle(other), Keys{});
}

TEST(GamepadTest, AHeldDirectionRepeatsLikeAHeldKey) {
  Gamepad pad;
  ASSERT_EQ(pad.Handle(Axis(-30000)), std::vector<int>{SDLK_LEFT});
  // The event carries no timestamp, so the moment of the press is approximated by SDL's clock read
  // just after it, in seconds.
  const double t = SDL_GetTicks64() / 1000.0;
  EXPECT_TRUE(pad.Repeat(t).empty()); // not before the first repeat's delay
  int repeats = 0;
  // Covers the first delay plus ten intervals, which makes about eleven repeats: one when the
  // delay ends and ten after it. The bounds of 10 and 12 leave room for the 0.01 s polling and the
  // approximate start.
  for (double now = t; now < t + Gamepad::kFirstRepeat + 10 * Gamepad::kRepeatEvery + 1e-3;
       now += 0.01)
    for (int key : pad.Repeat(now)) {
      EXPECT_EQ(key, SDLK_LEFT);
      ++repeats;
    }
  EXPECT_GE(repeats, 10);
  EXPECT_LE(repeats, 12);
  pad.Handle(Axis(0));
  // A held direction would long be due by then, so an empty result shows that centring the stick
  // ended the repeat.
  EXPECT_TRUE(pad.Repeat(t + 100).empty());
}

} // namespace

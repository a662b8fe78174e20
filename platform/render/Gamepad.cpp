/*
 * Folds stick and pad into one held direction, the pad winning over the stick, and turns its
 * changes into key codes. Handle updates the state from events, Direction yields a key when the
 * direction changes, and Repeat, which needs the same SDL clock in seconds, yields it again while
 * held.
 */
#include "platform/render/Gamepad.h"

#include <algorithm>

namespace platform {

Gamepad::Gamepad() {
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!started_) return;
  // Controllers plugged in before start-up arrive as "added" events too.
  SDL_GameControllerEventState(SDL_ENABLE);
}

Gamepad::~Gamepad() {
  for (SDL_GameController* c : open_) SDL_GameControllerClose(c);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::vector<int> Gamepad::Direction(int direction, double now) {
  // A held stick can keep sending axis events; without this each would press the key again and
  // push the next repeat back.
  if (direction == held_) return {};
  held_ = direction;
  nextRepeat_ = now + kFirstRepeat;
  if (direction < 0) return {SDLK_LEFT};
  if (direction > 0) return {SDLK_RIGHT};
  return {};
}

std::vector<int> Gamepad::Handle(const SDL_Event& event) {
  const double now = SDL_GetTicks64() / 1000.0;
  switch (event.type) {
  case SDL_CONTROLLERDEVICEADDED:
    // Here `which` is a device index; on removal it is an instance id.
    if (SDL_IsGameController(event.cdevice.which))
      if (SDL_GameController* c = SDL_GameControllerOpen(event.cdevice.which)) open_.push_back(c);
    return {};
  case SDL_CONTROLLERDEVICEREMOVED:
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
        SDL_GameControllerClose(*it);
        open_.erase(it);
        break;
      }
    }
    // Directions are not kept per controller, so a removal drops them all; otherwise one unplugged
    // while held would go on repeating its key.
    stick_ = pad_ = 0;
    return Direction(0, now);
  case SDL_CONTROLLERAXISMOTION:
    if (event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) return {};
    stick_ = event.caxis.value < -kStickDeadZone ? -1 : event.caxis.value > kStickDeadZone ? 1 : 0;
    return Direction(pad_ != 0 ? pad_ : stick_, now);
  case SDL_CONTROLLERBUTTONDOWN:
    switch (event.cbutton.button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return {SDLK_SPACE};
    case SDL_CONTROLLER_BUTTON_START:
      return {SDLK_ESCAPE};
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      pad_ = -1;
      return Direction(pad_, now);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      pad_ = 1;
      return Direction(pad_, now);
    default:
      return {};
    }
  case SDL_CONTROLLERBUTTONUP:
    if (event.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_LEFT ||
        event.cbutton.button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
      pad_ = 0;
      return Direction(stick_, now);
    }
    return {};
  default:
    return {};
  }
}

std::vector<int> Gamepad::Repeat(double now) {
  if (held_ == 0 || now < nextRepeat_) return {};
  // Pressed at 10.00, a key is due at 10.30, then at 10.38. If that call comes at 10.50, it yields
  // one key and sets the next for 10.50, so missed repeats do not pile up.
  nextRepeat_ = std::max(nextRepeat_ + kRepeatEvery, now);
  return {held_ < 0 ? SDLK_LEFT : SDLK_RIGHT};
}

} // namespace platform

#pragma once

#include <SDL.h>

#include <vector>

namespace platform {

// Game controllers that SDL finds, as keys: the left stick and the pad's left and right are the
// arrow keys (repeated while held, like a held key), A and B are Space, Start is Escape. A game
// that plays with the keys then plays with a gamepad, and a recording keeps its presses as keys.
class Gamepad {
public:
  Gamepad();
  ~Gamepad();
  Gamepad(const Gamepad&) = delete;
  Gamepad& operator=(const Gamepad&) = delete;

  // The key codes an event makes (none for events that are not a controller's).
  std::vector<int> Handle(const SDL_Event& event);
  // The key a held direction repeats now, if its time has come (`now` in seconds).
  std::vector<int> Repeat(double now);

  static constexpr double kFirstRepeat = 0.3;
  static constexpr double kRepeatEvery = 0.08;
  static constexpr int kStickDeadZone = 16000;

private:
  std::vector<int> Direction(int direction, double now); // -1 left, 0 none, 1 right

  bool started_ = false;
  std::vector<SDL_GameController*> open_;
  int stick_ = 0, pad_ = 0; // the directions held
  int held_ = 0;
  double nextRepeat_ = 0;
};

} // namespace platform

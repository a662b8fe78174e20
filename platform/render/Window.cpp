#include "platform/render/Window.h"

#include <SDL.h>

#include <stdexcept>

namespace platform {

Window::Window(const std::string& title, int width, int height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("Window size must be positive");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    throw std::runtime_error(std::string("Cannot start the video system: ") + SDL_GetError());
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN;
#ifdef __EMSCRIPTEN__
  // In a page the canvas is drawn at the device's pixel ratio, sharp on a phone's screen.
  flags |= SDL_WINDOW_ALLOW_HIGHDPI;
#endif
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, flags);
  if (!window_) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error("Cannot open a window: " + why);
  }
}

Window::~Window() {
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t Window::id() const { return SDL_GetWindowID(window_); }

int Window::width() const {
  int w = 0;
  SDL_GetWindowSize(window_, &w, nullptr);
  return w;
}

int Window::height() const {
  int h = 0;
  SDL_GetWindowSize(window_, nullptr, &h);
  return h;
}

void Window::SetSize(int width, int height) { SDL_SetWindowSize(window_, width, height); }

bool Window::DisplayAvailable() {
  // Once a display has answered, the video system stays started: starting it again for the
  // window that follows would connect to the display and read its keyboard maps a second time.
  static bool kept = false;
  if (kept) return true;
  // Left to itself, SDL falls back to a driver that shows nothing when the named display does not
  // answer; only the drivers of real displays are tried, unless one is asked for by name.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool chosen = asked && *asked;
  if (!chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!chosen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (!started) return false;
  kept = SDL_GetNumVideoDisplays() > 0;
  if (!kept) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return kept;
}

} // namespace platform

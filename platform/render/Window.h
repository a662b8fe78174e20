#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace platform {

// A resizable desktop window; holds SDL's video subsystem for as long as it lives.
class Window {
public:
  // Throws std::runtime_error when no window can be opened (no display, for instance).
  Window(const std::string& title, int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  uint32_t id() const;
  // In window coordinates, which may differ from the drawing surface's pixels on high-DPI screens.
  int width() const;
  int height() const;
  void SetSize(int width, int height);

  // Whether a window could be opened here (a display is reachable). A display that answers keeps
  // SDL's video system started until exit, so that the window opened next starts faster.
  static bool DisplayAvailable();

private:
  SDL_Window* window_ = nullptr;
};

} // namespace platform

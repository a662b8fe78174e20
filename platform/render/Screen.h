#pragma once

namespace platform {

// The size of the drawing surface in pixels. A window sets it every frame; headless runs keep the
// size they were given.
class Screen {
public:
  static int width();
  static int height();
  static void SetSize(int width, int height);
};

} // namespace platform

/*
 * Keeps one process-wide surface size, 540 by 960 until SetSize replaces it.
 */
#include "platform/render/Screen.h"

#include <stdexcept>

namespace platform {
namespace {
int g_width = 540;
int g_height = 960;
} // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }

void Screen::SetSize(int width, int height) {
  // Zero passes, so code dividing by either side must allow for it.
  if (width < 0 || height < 0) throw std::invalid_argument("Screen size cannot be negative");
  g_width = width;
  g_height = height;
}

} // namespace platform

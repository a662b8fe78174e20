/*
 * Composes colours onto a premultiplied float picture and converts it to 8-bit straight alpha when
 * saving. Painting stays in floats, so rounding happens once, at the end. Reading a pixel divides
 * the alpha out again, and the PNG writer relies on that for its colours.
 */
#include "Canvas.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace assetgen {

Canvas::Canvas(int width, int height)
    : _width(width), _height(height), _px(static_cast<size_t>(width) * height * 4, 0.0f) {}

void Canvas::blend(int x, int y, Color c, float cover) {
  const float a = clamp01(c.a * cover);
  if (a <= 0) return;
  // The pixel must lie inside the picture, as nothing is checked here. Opaque white at cover 0.5
  // over a clear pixel stores 0.5 in all four channels, which at() returns as white with alpha
  // 0.5.
  float* d = &_px[(static_cast<size_t>(y) * _width + x) * 4];
  d[0] = c.r * a + d[0] * (1 - a);
  d[1] = c.g * a + d[1] * (1 - a);
  d[2] = c.b * a + d[2] * (1 - a);
  d[3] = a + d[3] * (1 - a);
}

void Canvas::scaleAlpha(float k) {
  // Colour is premultiplied, so it has to shrink together with alpha to keep its hue.
  for (float& v : _px) v *= k;
}

Color Canvas::at(int x, int y) const {
  const float* d = &_px[(static_cast<size_t>(y) * _width + x) * 4];
  // A clear pixel has no colour to recover, and dividing by its alpha would fail.
  if (d[3] <= 0) return {0, 0, 0, 0};
  return {d[0] / d[3], d[1] / d[3], d[2] / d[3], d[3]};
}

void Canvas::savePng(const std::string& path) const {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, _width, _height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) throw std::runtime_error("cannot make a surface: " + std::string(SDL_GetError()));
  auto to8 = [](float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); };
  for (int y = 0; y < _height; ++y) {
    auto* row =
        static_cast<std::uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    for (int x = 0; x < _width; ++x) {
      Color c = at(x, y);
      if (c.a <= 0) {
        // A clear pixel next to the picture takes its neighbours' colour (alpha stays 0), so a
        // filtered, scaled draw shows no dark fringe; clear pixels elsewhere stay black.
        float r = 0, g = 0, b = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= _width || ny >= _height) continue;
            // Neighbours are read from the float picture and not from the surface, so filled-in
            // colour does not spread further than one pixel.
            const Color q = at(nx, ny);
            if (q.a > 0) {
              r += q.r;
              g += q.g;
              b += q.b;
              n += 1;
            }
          }
        c = n > 0 ? Color{r / n, g / n, b / n, 0} : Color{0, 0, 0, 0};
      }
      std::uint8_t* o = row + x * 4;
      o[0] = to8(c.r);
      o[1] = to8(c.g);
      o[2] = to8(c.b);
      o[3] = to8(c.a);
    }
  }
  const int rc = IMG_SavePNG(surface, path.c_str());
  // Freed before the result is tested, so the throw below does not leak the surface.
  SDL_FreeSurface(surface);
  if (rc != 0)
    throw std::runtime_error("cannot write " + path + ": " + std::string(IMG_GetError()));
}

} // namespace assetgen

#pragma once

#include "Geometry.h"

#include <string>
#include <vector>

namespace assetgen {

// A float RGBA picture (premultiplied) that shapes are painted onto, then saved as 8-bit PNG.
class Canvas {
public:
  Canvas(int width, int height);

  int width() const { return _width; }
  int height() const { return _height; }

  // Paints the shape whose signed distance (pixels) is dist(p), with colour paint(p), over the
  // picture. feather widens the soft edge (1 = plain anti-aliasing). Only the pixels inside the
  // box [x0, x1) x [y0, y1) are visited; by default the whole picture.
  template <class Dist, class Paint>
  void fill(Dist dist, Paint paint, float feather = 1.0f, int x0 = 0, int y0 = 0, int x1 = -1,
            int y1 = -1) {
    if (x1 < 0) x1 = _width;
    if (y1 < 0) y1 = _height;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, _width);
    y1 = std::min(y1, _height);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Vec2 p{x + 0.5f, y + 0.5f};
        const float cover = clamp01(0.5f - dist(p) / feather);
        if (cover <= 0) continue;
        blend(x, y, paint(p), cover);
      }
    }
  }

  // Same as fill with one flat colour.
  template <class Dist> void fillColor(Dist dist, Color c, float feather = 1.0f) {
    fill(
        dist, [c](Vec2) { return c; }, feather);
  }

  // Composes c, scaled by cover, over pixel (x, y).
  void blend(int x, int y, Color c, float cover);
  // Multiplies the alpha of every pixel (the whole picture fades).
  void scaleAlpha(float k);
  // Pixel as straight colour.
  Color at(int x, int y) const;

  // Writes the picture as a 32-bit RGBA PNG; throws std::runtime_error on failure.
  void savePng(const std::string& path) const;

private:
  int _width;
  int _height;
  std::vector<float> _px; // premultiplied r, g, b, a per pixel
};

} // namespace assetgen

#pragma once

#include "Canvas.h"

namespace assetgen {

// The fruit and splash pictures, one per kind 1..kKinds. A fruit picture is square and its round
// body spans the full width, because the game sizes each fruit's collider from the picture width.
class FruitArt {
public:
  static constexpr int kKinds = 11;
  static constexpr float kPixelsPerUnit = 100;

  // Diameter of the kind in world units.
  static float diameter(int kind);
  // Side of the fruit picture in pixels.
  static int pixelSize(int kind);
  // Side of the splash picture in pixels (1.6 times the fruit).
  static int splashSize(int kind);

  static Canvas fruit(int kind);
  static Canvas splash(int kind);
};

} // namespace assetgen

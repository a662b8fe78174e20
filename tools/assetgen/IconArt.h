#pragma once

#include "Canvas.h"

#include <vector>

namespace assetgen {

// The application icon: two fruits about to merge on a rounded tile, drawn at each size rather
// than scaled, so that the small sizes stay sharp.
class IconArt {
public:
  // The sizes of the hicolor icon theme that desktops look up.
  static const std::vector<int>& sizes();
  static Canvas icon(int size);
};

} // namespace assetgen

#pragma once

#include <SDL_image.h>

namespace platform {

// The SDL_image functions the runtime calls. The library, with the image formats it pulls in
// (PNG, JPEG, TIFF, WebP...), is opened by the first picture rather than at start: a headless run
// loads none.
struct ImageApi {
  decltype(&::IMG_Init) init;
  decltype(&::IMG_Load_RW) loadRw;
  decltype(&::IMG_SavePNG) savePng;
};

class ImageLibrary {
public:
  // Opened on the first call, from any thread; throws std::runtime_error when it cannot be (the
  // next call tries again).
  static const ImageApi& Get();
};

} // namespace platform

#include "platform/render/ImageLibrary.h"

namespace platform {

// The browser's build links SDL_image into the program: nothing to open.
const ImageApi& ImageLibrary::Get() {
  static const ImageApi api{&::IMG_Init, &::IMG_Load_RW, &::IMG_SavePNG};
  return api;
}

} // namespace platform

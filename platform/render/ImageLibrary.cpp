#include "platform/render/ImageLibrary.h"

#include "platform/engine/SharedLibrary.h"

namespace platform {

const ImageApi& ImageLibrary::Get() {
  static const ImageApi api = [] {
    // The name the development package links against: the ABI its headers describe.
    SharedLibrary library("libSDL2_image-2.0.so.0");
    ImageApi a{};
    a.init = library.Find<decltype(a.init)>("IMG_Init");
    a.loadRw = library.Find<decltype(a.loadRw)>("IMG_Load_RW");
    a.savePng = library.Find<decltype(a.savePng)>("IMG_SavePNG");
    return a;
  }();
  return api;
}

} // namespace platform

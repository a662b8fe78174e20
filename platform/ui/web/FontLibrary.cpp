#include "platform/ui/FontLibrary.h"

namespace platform {

// The browser's build links SDL_ttf into the program: nothing to open.
const FontApi& FontLibrary::Get() {
  static const FontApi api{&::TTF_Init,
                           &::TTF_Quit,
                           &::TTF_OpenFont,
                           &::TTF_CloseFont,
                           &::TTF_GlyphIsProvided32,
                           &::TTF_SetFontWrappedAlign,
                           &::TTF_RenderUTF8_Blended_Wrapped};
  return api;
}

} // namespace platform

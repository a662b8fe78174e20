/*
 * Fills a table of SDL_ttf function pointers by looking up each name in the shared library at run
 * time. The first successful call does the lookups, and later calls return the same table.
 */
#include "platform/ui/FontLibrary.h"

#include "platform/engine/SharedLibrary.h"

namespace platform {

const FontApi& FontLibrary::Get() {
  static const FontApi api = [] {
    // The name the development package links against: the ABI its headers describe.
    SharedLibrary library("libSDL2_ttf-2.0.so.0");
    FontApi a{};
    // Taking the type from the field, itself declared from the SDL_ttf header, keeps the pointer's
    // signature equal to the declared one.
    a.init = library.Find<decltype(a.init)>("TTF_Init");
    a.quit = library.Find<decltype(a.quit)>("TTF_Quit");
    a.openFont = library.Find<decltype(a.openFont)>("TTF_OpenFont");
    a.closeFont = library.Find<decltype(a.closeFont)>("TTF_CloseFont");
    a.glyphIsProvided32 = library.Find<decltype(a.glyphIsProvided32)>("TTF_GlyphIsProvided32");
    a.setFontWrappedAlign =
        library.Find<decltype(a.setFontWrappedAlign)>("TTF_SetFontWrappedAlign");
    a.renderUtf8BlendedWrapped =
        library.Find<decltype(a.renderUtf8BlendedWrapped)>("TTF_RenderUTF8_Blended_Wrapped");
    return a;
  }();
  return api;
}

} // namespace platform

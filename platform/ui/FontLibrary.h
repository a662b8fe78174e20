#pragma once

#include <SDL_ttf.h>

namespace platform {

// The SDL_ttf functions the runtime calls. The library, with FreeType, HarfBuzz and GLib behind
// it, is opened by the first text drawn rather than at start: a headless run draws none.
struct FontApi {
  decltype(&::TTF_Init) init;
  decltype(&::TTF_Quit) quit;
  decltype(&::TTF_OpenFont) openFont;
  decltype(&::TTF_CloseFont) closeFont;
  decltype(&::TTF_GlyphIsProvided32) glyphIsProvided32;
  decltype(&::TTF_SetFontWrappedAlign) setFontWrappedAlign;
  decltype(&::TTF_RenderUTF8_Blended_Wrapped) renderUtf8BlendedWrapped;
};

class FontLibrary {
public:
  // Opened on the first call, from any thread; throws std::runtime_error when it cannot be (the
  // next call tries again).
  static const FontApi& Get();
};

} // namespace platform

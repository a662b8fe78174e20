#pragma once

#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace platform {

// The UI's fonts (DejaVu Sans, regular and bold), opened once per pixel size and kept until exit.
class FontCache {
public:
  // Starts SDL_ttf on first use. Throws std::runtime_error when the font cannot be opened.
  static TTF_Font* Get(bool bold, int pixelSize);
  // Other font files (tests, another look); fonts already opened are closed.
  static void SetFontFiles(const std::string& regular, const std::string& bold);
  static std::string FontFile(bool bold);
  // The characters of the UTF-8 `text` that the font has no glyph for (drawn as empty boxes),
  // as code points; line breaks are not drawn and never missing.
  static std::vector<char32_t> MissingGlyphs(bool bold, const std::string& text);
  static void CloseAll();
};

} // namespace platform

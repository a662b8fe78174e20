/*
 * Hands out SDL_ttf fonts from one process-wide table keyed by weight and pixel size. A lookup
 * that misses starts the library if needed, opens the font file and stores the handle. The table
 * owns the handles, so callers must not close them, and closing the table invalidates those
 * already handed out.
 */
#include "platform/ui/FontCache.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "platform/ui/FontLibrary.h"

namespace platform {
namespace {
struct Fonts {
  std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::map<std::pair<bool, int>, TTF_Font*> open;
  bool started = false;

  void Close() {
    for (auto& [key, font] : open) FontLibrary::Get().closeFont(font);
    open.clear();
  }
  ~Fonts() {
    Close();
    if (started) FontLibrary::Get().quit();
  }
};

Fonts& State() {
  static Fonts fonts;
  return fonts;
}
} // namespace

TTF_Font* FontCache::Get(bool bold, int pixelSize) {
  Fonts& f = State();
  if (pixelSize < 1) pixelSize = 1;
  auto key = std::make_pair(bold, pixelSize);
  if (auto it = f.open.find(key); it != f.open.end()) return it->second;
  if (!f.started) {
    if (FontLibrary::Get().init() != 0)
      throw std::runtime_error(std::string("Cannot start SDL_ttf: ") + TTF_GetError());
    // Set only after success, so a failed start is tried again by the next call and is not paired
    // with a quit.
    f.started = true;
  }
  const std::string& path = bold ? f.bold : f.regular;
  TTF_Font* font = FontLibrary::Get().openFont(path.c_str(), pixelSize);
  if (!font) throw std::runtime_error("Cannot open the font '" + path + "': " + TTF_GetError());
  f.open[key] = font;
  return font;
}

void FontCache::SetFontFiles(const std::string& regular, const std::string& bold) {
  Fonts& f = State();
  // The key holds no path, so fonts left open here would still be returned for the old files.
  f.Close();
  f.regular = regular;
  f.bold = bold;
}

std::string FontCache::FontFile(bool bold) { return bold ? State().bold : State().regular; }

std::vector<char32_t> FontCache::MissingGlyphs(bool bold, const std::string& text) {
  TTF_Font* font = Get(bold, 16);
  std::vector<char32_t> missing;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shifted mask strips the length bits of the lead byte: for C3 A9 the length is 2, C3 & 1F
    // gives 3, and the loop makes (3 << 6) | 29 = E9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (c == '\n') continue;
    if (!FontLibrary::Get().glyphIsProvided32(font, static_cast<Uint32>(c))) missing.push_back(c);
  }
  return missing;
}

void FontCache::CloseAll() { State().Close(); }

} // namespace platform

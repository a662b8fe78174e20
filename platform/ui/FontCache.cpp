/*
 * Opens fonts lazily and keeps them in one function-local static, keyed by weight and pixel size,
 * so a repeated request is a map lookup. The first miss also starts SDL_ttf, and the static's
 * destructor closes the fonts before it shuts the library down. Changing the font files empties
 * the map, because its keys do not include the path.
 */
#include "platform/ui/FontCache.h"

#include <SDL_ttf.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {
struct Fonts {
  std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  std::map<std::pair<bool, int>, TTF_Font*> open;
  bool started = false;

  // Pointers handed out earlier by Get dangle after this.
  void Close() {
    for (auto& [key, font] : open) TTF_CloseFont(font);
    open.clear();
  }
  ~Fonts() {
    Close();
    if (started) TTF_Quit();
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
    if (TTF_Init() != 0)
      throw std::runtime_error(std::string("Cannot start SDL_ttf: ") + TTF_GetError());
    f.started = true;
  }
  const std::string& path = bold ? f.bold : f.regular;
  TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
  if (!font) throw std::runtime_error("Cannot open the font '" + path + "': " + TTF_GetError());
  // A failed open has thrown above, so nothing is stored for it and the next call tries again.
  f.open[key] = font;
  return font;
}

void FontCache::SetFontFiles(const std::string& regular, const std::string& bold) {
  Fonts& f = State();
  f.Close();
  f.regular = regular;
  f.bold = bold;
}

std::string FontCache::FontFile(bool bold) { return bold ? State().bold : State().regular; }

void FontCache::CloseAll() { State().Close(); }

} // namespace platform

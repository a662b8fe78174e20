/*
 * Draws a label from a cached white texture of its wrapped text. Draw first works out the pixel
 * size and wrap width, renders a new texture if any input differs from the last render, then
 * places the texture in the rectangle. Colour is applied as a tint while drawing, so changing it
 * needs no new render.
 */
#include "platform/ui/Text.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/GameObject.h"
#include "platform/render/Renderer2D.h"
#include "platform/ui/FontCache.h"
#include "platform/ui/FontLibrary.h"

namespace platform {
namespace {
// Both helpers rely on TextAnchor listing its values row by row, three to a row: MiddleRight is 5,
// giving column 2 and row 1.
int Column(TextAnchor a) { return static_cast<int>(a) % 3; } // 0 left, 1 centre, 2 right
int Row(TextAnchor a) { return static_cast<int>(a) / 3; }    // 0 top, 1 middle, 2 bottom
} // namespace

void Text::Draw(Renderer2D& renderer, const Rect& screenRect, Color tint) {
  Color c = color * tint;
  if (text_.empty() || c.a <= 0) return;
  float scale = std::abs(transform().lossyScale().y);
  // The font is opened at its on-screen size instead of being stretched: size 14 at scale 1.5
  // gives 21 pixels. The minimum of 1 covers a scale near zero.
  int pixels = std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * scale)));
  int wrap = std::max(1, static_cast<int>(std::lround(screenRect.width)));
  if (!texture_ || text_ != renderedText_ || pixels != renderedPixels_ || wrap != renderedWrap_ ||
      bold != renderedBold_ || alignment != renderedAlignment_) {
    TTF_Font* font = FontCache::Get(bold, pixels);
    static const int kAlign[] = {TTF_WRAPPED_ALIGN_LEFT, TTF_WRAPPED_ALIGN_CENTER,
                                 TTF_WRAPPED_ALIGN_RIGHT};
    const FontApi& ttf = FontLibrary::Get();
    ttf.setFontWrappedAlign(font, kAlign[Column(alignment)]);
    SDL_Surface* surface =
        ttf.renderUtf8BlendedWrapped(font, text_.c_str(), SDL_Color{255, 255, 255, 255}, wrap);
    if (!surface) throw std::runtime_error(std::string("Cannot render text: ") + TTF_GetError());
    texture_ = renderer.CreateTexture(surface);
    // Stored only after a successful render: a failure throws above, so the next draw tries again.
    renderedText_ = text_;
    renderedPixels_ = pixels;
    renderedWrap_ = wrap;
    renderedBold_ = bold;
    renderedAlignment_ = alignment;
    ++renderCount_;
  }
  float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
  float x = screenRect.x, y = screenRect.y;
  switch (Column(alignment)) {
  case 1:
    x += (screenRect.width - w) / 2;
    break;
  case 2:
    x = screenRect.xMax() - w;
    break;
  default:
    break;
  }
  switch (Row(alignment)) {
  case 0:
    // y grows upwards and dst.y is the lower edge: for y 100, height 50 and a texture 20 high, top
    // gives 130, middle 115, bottom 100.
    y = screenRect.yMax() - h;
    break;
  case 1:
    y += (screenRect.height - h) / 2;
    break;
  default:
    break;
  }
  // Whole pixels keep the glyphs sharp.
  Rect dst{std::round(x), std::round(y), w, h};
  renderer.DrawTexture(*texture_, {0, 0, w, h}, dst, c);
}

} // namespace platform

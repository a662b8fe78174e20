#pragma once

#include <memory>
#include <string>

#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace platform {

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

// A text label in DejaVu Sans, wrapped at the rectangle's width and placed in it by `alignment`.
// `fontSize` is in canvas units. The picture is rendered again only when the text, the size on
// screen, the weight, the width or the alignment changes; headless, only the string is kept.
class Text : public Graphic {
public:
  int fontSize = 14;
  bool bold = false;
  TextAnchor alignment = TextAnchor::UpperLeft;

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }

  void Draw(Renderer2D& renderer, const Rect& screenRect, Color tint) override;
  // The picture of the last draw (white on transparent), null before it.
  const std::shared_ptr<Texture>& renderedTexture() const { return texture_; }
  int renderCount() const { return renderCount_; }

private:
  std::string text_;
  std::shared_ptr<Texture> texture_;
  std::string renderedText_;
  int renderedPixels_ = 0;
  int renderedWrap_ = 0;
  bool renderedBold_ = false;
  TextAnchor renderedAlignment_ = TextAnchor::UpperLeft;
  int renderCount_ = 0;
};

} // namespace platform

#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// One drawing call of a frame, kept with everything that decides its pixels, so that a frame can
// be compared with the one before and drawn again in parts. Rectangles are SDL's (y down).
struct DrawOp {
  // Clear sets every pixel (of the clip, when drawn in parts) to the colour, unblended.
  enum class Kind : uint8_t { Copy, Fill, Clear };
  Kind kind = Kind::Fill;
  // Copy: the texture drawn and the picture it came from (Texture::serial), which tells two
  // pictures apart even when SDL hands out a freed texture's address again.
  SDL_Texture* texture = nullptr;
  uint64_t picture = 0;
  // A turned picture drawn by BlendTurned from this premultiplied copy, instead of by SDL.
  SDL_Surface* turned = nullptr;
  bool hasSource = false;
  SDL_Rect source{};
  SDL_FRect destination{};
  double angle = 0; // degrees clockwise, as SDL turns
  SDL_FPoint center{};
  int flip = SDL_FLIP_NONE;
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  Uint8 r = 255, g = 255, b = 255, a = 255;
  bool clipped = false;
  SDL_Rect clip{};

  // Derived, not compared: the pixels it may touch (clip and screen applied), and whether drawing
  // it through a smaller clip gives those pixels exactly as drawing it whole does. A scaled copy
  // does not: SDL works out the part of the source to stretch from the clipped rectangle.
  SDL_Rect bounds{};
  bool exactWhenClipped = true;

  // Works out bounds and exactWhenClipped on a screen of w x h; false when nothing of it shows.
  bool Place(int screenW, int screenH, int sourceW, int sourceH);
  bool SameDrawing(const DrawOp& o) const;
  size_t Hash() const;
};

} // namespace platform

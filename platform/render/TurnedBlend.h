#pragma once

#include <SDL.h>

namespace platform {

// Draws a picture turned about a point straight into a 32-bit RGB surface, blended over what is
// there. SDL's software renderer makes a turned copy of the whole picture every time it draws it
// turned, then blends that; this samples the picture for each pixel it covers within `clip` only,
// so a frame drawn again in parts pays for the parts. The picture is sampled bilinearly from
// premultiplied pixels, so its transparent border does not darken its edge.
struct TurnedDraw {
  const SDL_Surface* picture = nullptr; // ARGB8888, premultiplied (see PremultipliedCopy)
  int x = 0, y = 0;                     // where its top-left corner lies before the turn
  double angle = 0;                     // degrees clockwise, as SDL turns
  SDL_FPoint center{};                  // from the top-left corner, before the turn
  bool flipX = false, flipY = false;
  Uint8 r = 255, g = 255, b = 255, a = 255; // colour and alpha modulation
};

// Whether BlendTurned can draw into surfaces of this format (8-bit channels, red in bits 16-23,
// green in 8-15, blue in 0-7, with or without alpha in 24-31).
bool CanBlendTurnedInto(const SDL_PixelFormat& format);

// Draws `draw` into `target` within `clip` (target pixels). The target's alpha, if it has one,
// becomes that of the picture laid over it.
void BlendTurned(const TurnedDraw& draw, SDL_Surface& target, const SDL_Rect& clip);

// An ARGB8888 surface holding `straight` (ARGB8888, not premultiplied) premultiplied by its alpha.
SDL_Surface* PremultipliedCopy(const SDL_Surface& straight);

} // namespace platform

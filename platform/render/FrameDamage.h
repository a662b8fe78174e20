#pragma once

#include <SDL.h>

#include <vector>

#include "platform/render/DrawOp.h"

namespace platform {

// What a frame drawn as a list of operations changes on a screen that still shows the frame
// before: the few rectangles to draw again, so that a software renderer draws and shows what
// moved rather than the whole screen. Anything the lists cannot vouch for is the whole screen:
// the first frame, a new screen size, a frame that does not begin by covering the whole screen
// with an opaque fill (the parts drawn again must start from a clean slate), or one in which so
// much changed that drawing it whole is as cheap.
class FrameDamage {
public:
  // The rectangles in which `now` differs from the frame before, the whole screen as one
  // rectangle when it must be drawn whole, none when nothing changed.
  const std::vector<SDL_Rect>& Next(const std::vector<DrawOp>& now, int screenW, int screenH);
  // `now`, once drawn, becomes the frame before for the next call (its contents are taken).
  void Remember(std::vector<DrawOp>& now);
  // Whether the last Next() asked for the whole screen.
  bool whole() const { return whole_; }
  // The next frame is drawn whole (the screen lost what it showed).
  void Forget() { before_.clear(); }

private:
  void Compare(const std::vector<DrawOp>& now);
  void Merge();
  void CoverInexact(const std::vector<DrawOp>& now);

  std::vector<DrawOp> before_;
  int screenW_ = 0, screenH_ = 0;
  std::vector<SDL_Rect> damage_;
  bool whole_ = true;
};

} // namespace platform

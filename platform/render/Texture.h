#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace platform {

// A picture whose size is known without a window. A loaded PNG is decoded to an RGBA surface only
// when its pixels are first wanted, so that pictures never drawn (headless runs, screens not shown
// yet) cost neither the decoding nor the pixels; while decoding ahead is on (a window is open),
// worker threads decode each picture as soon as it is loaded. The file is read whole as it is
// loaded and kept as read, so that a picture is drawn even once its file is gone; a run that
// draws nothing may read only the header at load (SetReadOnDemand). The GPU copy is made on first
// draw by a renderer and remade if another renderer draws it; once a renderer holds a loaded
// picture, its surface is let go, and decoded again if asked for.
//
// A window smaller than the screen the pictures were made for need not hold their full size:
// under SetDrawScale(s < 1), a loaded picture's GPU copy holds its pixels scaled by s (made on the
// worker that decodes it, in the renderers' pixel format, ready to copy), and is made again from
// the file when the scale grows (a window made larger). Its size, and the rectangles drawn from
// it, stay in the picture's own pixels.
class Texture {
public:
  // Reads a PNG (or any format SDL_image knows). Throws std::runtime_error when the file cannot
  // be read or is not a picture; a PNG is checked by its header here and decoded later.
  static std::shared_ptr<Texture> Load(const std::string& path);
  // Takes ownership of `surface`, converting it to RGBA if needed. Throws on a null surface.
  static std::shared_ptr<Texture> FromSurface(SDL_Surface* surface, std::string name = {});

  // Whether pictures loaded from now on are decoded ahead on worker threads.
  static void SetDecodeAhead(bool on);
  // Whether a PNG loaded from now on, while not decoded ahead, reads only its header at load (its
  // size) and the rest when its pixels are first wanted, which then fails if the file is gone:
  // for a run that draws nothing (off at first).
  static void SetReadOnDemand(bool on);
  // The scale, at most 1, at which loaded pictures' GPU copies are made (1 at first). Copies made
  // smaller are made again, off the frame, once it grows.
  static void SetDrawScale(float scale);
  // Whether a picture first drawn while its decode ahead is still under way waits for it (the
  // default) or is left out of that frame, to be drawn from a later one.
  static void SetWaitForDecodes(bool wait);
  static float drawScale();

  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::string name;
  int width() const { return width_; }
  int height() const { return height_; }
  // The RGBA pixels, decoded now if needed. Throws std::runtime_error when they cannot be.
  SDL_Surface* surface() const;

  // The GPU copy for `renderer`, whose liveness is tracked by `rendererId` (see Renderer2D); null
  // when it cannot be made (a picture whose data turned out broken is logged once), or not yet
  // (still being decoded, under SetWaitForDecodes(false)).
  SDL_Texture* GpuTexture(SDL_Renderer* renderer, uint64_t rendererId);
  // Whether every pixel is fully opaque, as found when the GPU copy was made (false before).
  bool opaque() const { return opaque_; }
  // The GPU copy's pixels per picture pixel, across and down (1 but for a loaded picture made
  // smaller under SetDrawScale).
  float gpuScaleX() const { return gpuScaleX_; }
  float gpuScaleY() const { return gpuScaleY_; }
  // Unique for the program's run, unlike the address: names this picture in a renderer's caches.
  uint64_t serial() const { return serial_; }

  struct Decoding; // a decode ahead in progress

private:
  Texture();
  void Adopt(SDL_Surface* surface);
  // The GPU copy made from pixels already prepared (scaled, in the renderers' format).
  SDL_Texture* Upload(SDL_Renderer* renderer, SDL_Surface* prepared, bool opaque);
  // A decode ahead at the current draw scale, when decoding ahead is on.
  void PostDecode();
  // The file as read, read now if only its header was. Throws std::runtime_error when it cannot
  // be read.
  const std::shared_ptr<const std::vector<unsigned char>>& Encoded() const;

  std::string path_; // the file's; empty for a surface made in memory
  // The file as read; null for a surface made in memory and, until its pixels are wanted, for a
  // PNG loaded to be read on demand. Shared with a decode ahead.
  mutable std::shared_ptr<const std::vector<unsigned char>> encoded_;
  int width_ = 0, height_ = 0;
  mutable SDL_Surface* surface_ = nullptr;
  mutable std::shared_ptr<Decoding> ahead_;
  bool broken_ = false;
  bool opaque_ = false;
  float gpuScaleX_ = 1, gpuScaleY_ = 1;
  float gpuScale_ = 1; // the draw scale the GPU copy was made for
  uint64_t serial_ = 0;
  SDL_Texture* gpu_ = nullptr;
  uint64_t gpuOwner_ = 0;
};

} // namespace platform

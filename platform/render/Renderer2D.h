#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Vector.h"
#include "platform/render/Color.h"
#include "platform/render/Rect.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Rect;

namespace platform {

// Drawing in screen pixels with the origin at the bottom-left corner, on top of SDL's renderer.
// Owns the SDL renderer; textures drawn with it keep a GPU copy until it goes.
//
// On SDL's software renderer, scaling a picture on every draw is most of a frame's cost, so a
// picture drawn at the same size on consecutive frames is scaled once into a copy of that size
// and the copy is drawn from then on. Copies not drawn for a while are let go, and all of them
// when the output size changes; sizes that change every frame (an animation) are not cached.
// Opaque pictures drawn unrotated and untinted in alpha are copied there without blending. The
// accelerated renderers draw as they always did.
class Renderer2D {
public:
  explicit Renderer2D(SDL_Renderer* renderer);
  ~Renderer2D();
  Renderer2D(const Renderer2D&) = delete;
  Renderer2D& operator=(const Renderer2D&) = delete;

  // The size of the surface being drawn, in pixels.
  Vector2 screenSize() const;

  // `source` in texture pixels (y up from the bottom row); `destination` in screen pixels.
  // `rotation` in degrees counter-clockwise about `pivot`, a fraction of the destination.
  void DrawTexture(Texture& texture, const Rect& source, const Rect& destination,
                   Color tint = Color::white(), float rotation = 0, Vector2 pivot = {0.5f, 0.5f},
                   bool flipX = false, bool flipY = false);
  // The sprite's rectangle of its texture stretched over `destination`.
  void DrawSprite(const Sprite& sprite, const Rect& destination, Color tint = Color::white(),
                  float rotation = 0);
  void FillRect(const Rect& rect, Color color);
  void Clear(Color color);
  // Limits drawing to `rect` (screen pixels) until reset with nullopt.
  void SetClip(std::optional<Rect> rect);

  // Takes ownership of `surface` (text rendered by SDL_ttf, for instance).
  std::shared_ptr<Texture> CreateTexture(SDL_Surface* surface);

  // Ends a drawn frame: lets go of the pre-scaled copies no longer drawn.
  void EndFrame();
  // How many pre-scaled copies are held, and their pixels' bytes (software renderer only).
  size_t prescaledCount() const;
  size_t prescaledBytes() const { return prescaledBytes_; }
  bool software() const { return software_; }

  SDL_Renderer* sdl() const { return renderer_; }
  uint64_t id() const { return id_; }
  // Whether the renderer with this id still exists (its textures are still its to free).
  static bool IsAlive(uint64_t id);

private:
  struct Prescaled {
    uint64_t texture; // Texture::serial()
    int srcX, srcY, srcW, srcH;
    int width, height;
    SDL_Texture* copy; // null while the size has been asked for on one frame only
    long firstFrame, lastFrame;
  };
  // The copy of `src` at width x height, when one is held or worth making now; else null.
  SDL_Texture* PrescaledCopy(Texture& texture, SDL_Texture* gpu, const SDL_Rect& src, int width,
                             int height);
  SDL_Texture* MakeCopy(SDL_Texture* gpu, const SDL_Rect& src, int width, int height);
  void DropCopies(bool all);

  SDL_Renderer* renderer_;
  uint64_t id_;
  bool software_ = false;
  long frame_ = 0;
  int outputW_ = 0, outputH_ = 0;
  std::vector<Prescaled> prescaled_;
  size_t prescaledBytes_ = 0;
};

} // namespace platform

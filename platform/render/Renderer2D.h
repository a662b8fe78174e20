#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <SDL_rect.h>

#include "platform/engine/Vector.h"
#include "platform/render/Color.h"
#include "platform/render/Rect.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace platform {

struct DrawOp;
class FrameDamage;

// Drawing in screen pixels with the origin at the bottom-left corner, on top of SDL's renderer.
// Owns the SDL renderer; textures drawn with it keep a GPU copy until it goes.
//
// On SDL's software renderer, scaling a picture on every draw is most of a frame's cost, so a
// picture drawn at the same size on consecutive frames is scaled once into a copy of that size
// and the copy is drawn from then on. Copies not drawn for a while are let go, and all of them
// when the output size changes; sizes that change every frame (an animation) are not cached.
// Opaque pictures drawn unrotated and untinted in alpha are copied there without blending. The
// accelerated renderers draw as they always did.
//
// A software renderer drawing into a surface that keeps the last frame can also draw only what
// changed: between BeginFrame(true) and FinishFrame() the drawing calls are kept, compared with
// the frame before (FrameDamage), and only the rectangles that differ are drawn again, each with
// every call that reaches into it, in order.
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

  // Starts a frame. With `onlyChanges` (on a software renderer; ignored on the others) the calls
  // up to FinishFrame() are kept and drawn there, in the parts that changed.
  void BeginFrame(bool onlyChanges);
  // Draws what the frame kept. The rectangles drawn (SDL's, y down): the whole screen when it was
  // drawn whole or not kept, none when nothing changed.
  const std::vector<SDL_Rect>& FinishFrame();
  // The surface the software renderer draws into (a window's), for drawing turned pictures
  // into it directly while a frame is kept (see TurnedBlend); null leaves them to SDL.
  void DrawInto(SDL_Surface* surface) { target_ = surface; }
  // Whether the last FinishFrame() drew the whole screen.
  bool drewWhole() const { return drewWhole_; }
  // The next kept frame is drawn whole: what the surface showed was lost.
  void RedrawWhole();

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
  // The premultiplied copy of `src` at width x height that turned draws sample, when one is held
  // or worth making now (the same size asked for on the frame before too); else null.
  SDL_Surface* TurnSource(Texture& texture, SDL_Texture* gpu, const SDL_Rect& src, int width,
                          int height);
  // Draws `op` now, or keeps it for FinishFrame() while a frame is kept. `sourceW` x `sourceH`:
  // the size of what a copy without a source rectangle draws.
  void Issue(DrawOp& op, int sourceW, int sourceH);
  // `within`: the part being drawn again (null: as the op's own clip says).
  void Execute(const DrawOp& op, const SDL_Rect* within);

  SDL_Renderer* renderer_;
  uint64_t id_;
  bool software_ = false;
  long frame_ = 0;
  int outputW_ = 0, outputH_ = 0;
  std::vector<Prescaled> prescaled_;
  size_t prescaledBytes_ = 0;
  struct Turnable {
    uint64_t texture;
    SDL_Texture* gpu;
    int srcX, srcY, srcW, srcH;
    int width, height;
    SDL_Surface* pixels; // null while the size has been asked for on one frame only
    long lastFrame;
  };
  std::vector<Turnable> turnable_;
  size_t turnableBytes_ = 0;
  SDL_Surface* target_ = nullptr;
  // The frame being kept, and the clip its calls are under.
  bool keeping_ = false;
  std::vector<DrawOp> kept_;
  std::optional<SDL_Rect> clip_;
  std::unique_ptr<FrameDamage> damage_;
  std::vector<SDL_Rect> whole_;
  bool drewWhole_ = true;
};

} // namespace platform

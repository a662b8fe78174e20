#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/engine/Vector.h"
#include "platform/render/Color.h"
#include "platform/render/Rect.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace platform {

// Drawing in screen pixels with the origin at the bottom-left corner, on top of SDL's renderer.
// Owns the SDL renderer; textures drawn with it keep a GPU copy until it goes.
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

  SDL_Renderer* sdl() const { return renderer_; }
  uint64_t id() const { return id_; }
  // Whether the renderer with this id still exists (its textures are still its to free).
  static bool IsAlive(uint64_t id);

private:
  SDL_Renderer* renderer_;
  uint64_t id_;
};

} // namespace platform

#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace platform {

// A picture kept in memory as an RGBA surface, so that its size is known without a window. The GPU
// copy is made on first draw by a renderer and remade if another renderer draws it.
class Texture {
public:
  // Reads a PNG (or any format SDL_image knows). Throws std::runtime_error when it cannot.
  static std::shared_ptr<Texture> Load(const std::string& path);
  // Takes ownership of `surface`, converting it to RGBA if needed. Throws on a null surface.
  static std::shared_ptr<Texture> FromSurface(SDL_Surface* surface, std::string name = {});

  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::string name;
  int width() const;
  int height() const;
  SDL_Surface* surface() const { return surface_; }

  // The GPU copy for `renderer`, whose liveness is tracked by `rendererId` (see Renderer2D).
  SDL_Texture* GpuTexture(SDL_Renderer* renderer, uint64_t rendererId);

private:
  explicit Texture(SDL_Surface* surface) : surface_(surface) {}
  SDL_Surface* surface_ = nullptr;
  SDL_Texture* gpu_ = nullptr;
  uint64_t gpuOwner_ = 0;
};

} // namespace platform

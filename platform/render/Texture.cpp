#include "platform/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "platform/render/Renderer2D.h"

namespace platform {

std::shared_ptr<Texture> Texture::Load(const std::string& path) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) throw std::runtime_error("Cannot load the image '" + path + "': " + IMG_GetError());
  std::string stem = path;
  if (auto slash = stem.find_last_of("/\\"); slash != std::string::npos) stem.erase(0, slash + 1);
  if (auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  return FromSurface(loaded, stem);
}

std::shared_ptr<Texture> Texture::FromSurface(SDL_Surface* surface, std::string name) {
  if (!surface) throw std::runtime_error("Cannot make a texture from a null surface");
  if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!converted)
      throw std::runtime_error(std::string("Cannot convert an image to RGBA: ") + SDL_GetError());
    surface = converted;
  }
  std::shared_ptr<Texture> texture(new Texture(surface));
  texture->name = std::move(name);
  return texture;
}

Texture::~Texture() {
  // A renderer frees its textures when it goes; only a live one still owns ours.
  if (gpu_ && Renderer2D::IsAlive(gpuOwner_)) SDL_DestroyTexture(gpu_);
  SDL_FreeSurface(surface_);
}

int Texture::width() const { return surface_->w; }
int Texture::height() const { return surface_->h; }

SDL_Texture* Texture::GpuTexture(SDL_Renderer* renderer, uint64_t rendererId) {
  if (gpu_ && gpuOwner_ == rendererId) return gpu_;
  if (gpu_ && Renderer2D::IsAlive(gpuOwner_)) SDL_DestroyTexture(gpu_);
  gpu_ = SDL_CreateTextureFromSurface(renderer, surface_);
  gpuOwner_ = rendererId;
  if (gpu_) {
    SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(gpu_, SDL_ScaleModeLinear);
  }
  return gpu_;
}

} // namespace platform

#include "platform/render/Renderer2D.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {
namespace {
// Trivially destructible on purpose: textures cached in statics may ask after it at exit.
uint64_t g_nextId = 1;
uint64_t g_liveId = 0;

Uint8 Channel(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
} // namespace

Renderer2D::Renderer2D(SDL_Renderer* renderer) : renderer_(renderer), id_(g_nextId++) {
  if (!renderer_) throw std::invalid_argument("Renderer2D needs an SDL renderer");
  g_liveId = id_;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Renderer2D::~Renderer2D() {
  if (g_liveId == id_) g_liveId = 0;
  SDL_DestroyRenderer(renderer_);
}

bool Renderer2D::IsAlive(uint64_t id) { return id != 0 && id == g_liveId; }

Vector2 Renderer2D::screenSize() const {
  int w = 0, h = 0;
  if (SDL_Texture* target = SDL_GetRenderTarget(renderer_))
    SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
  else
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

void Renderer2D::DrawTexture(Texture& texture, const Rect& source, const Rect& destination,
                             Color tint, float rotation, Vector2 pivot, bool flipX, bool flipY) {
  SDL_Texture* gpu = texture.GpuTexture(renderer_, id_);
  if (!gpu || destination.width <= 0 || destination.height <= 0) return;
  float screenH = screenSize().y;
  // Rounded at both edges, so neighbouring parts of a picture (a filled bar) meet exactly.
  int x0 = static_cast<int>(std::lround(source.x));
  int x1 = static_cast<int>(std::lround(source.xMax()));
  int top = static_cast<int>(std::lround(static_cast<float>(texture.height()) - source.yMax()));
  int bottom = static_cast<int>(std::lround(static_cast<float>(texture.height()) - source.y));
  if (x1 <= x0 || bottom <= top) return;
  SDL_Rect src{x0, top, x1 - x0, bottom - top};
  SDL_FRect dst{destination.x, screenH - destination.yMax(), destination.width, destination.height};
  // SDL measures the centre from the top-left corner and turns clockwise.
  SDL_FPoint center{pivot.x * destination.width, (1 - pivot.y) * destination.height};
  int flip = SDL_FLIP_NONE;
  if (flipX) flip |= SDL_FLIP_HORIZONTAL;
  if (flipY) flip |= SDL_FLIP_VERTICAL;
  SDL_SetTextureColorMod(gpu, Channel(tint.r), Channel(tint.g), Channel(tint.b));
  SDL_SetTextureAlphaMod(gpu, Channel(tint.a));
  SDL_RenderCopyExF(renderer_, gpu, &src, &dst, -rotation, &center,
                    static_cast<SDL_RendererFlip>(flip));
}

void Renderer2D::DrawSprite(const Sprite& sprite, const Rect& destination, Color tint,
                            float rotation) {
  if (!sprite.texture) return;
  DrawTexture(*sprite.texture, sprite.rect, destination, tint, rotation, sprite.pivot);
}

void Renderer2D::FillRect(const Rect& rect, Color color) {
  float screenH = screenSize().y;
  SDL_FRect r{rect.x, screenH - rect.yMax(), rect.width, rect.height};
  SDL_SetRenderDrawColor(renderer_, Channel(color.r), Channel(color.g), Channel(color.b),
                         Channel(color.a));
  SDL_RenderFillRectF(renderer_, &r);
}

void Renderer2D::Clear(Color color) {
  SDL_SetRenderDrawColor(renderer_, Channel(color.r), Channel(color.g), Channel(color.b),
                         Channel(color.a));
  SDL_RenderClear(renderer_);
}

void Renderer2D::SetClip(std::optional<Rect> rect) {
  if (!rect) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  float screenH = screenSize().y;
  SDL_Rect r{static_cast<int>(rect->x), static_cast<int>(screenH - rect->yMax()),
             static_cast<int>(rect->width), static_cast<int>(rect->height)};
  SDL_RenderSetClipRect(renderer_, &r);
}

std::shared_ptr<Texture> Renderer2D::CreateTexture(SDL_Surface* surface) {
  return Texture::FromSurface(surface);
}

} // namespace platform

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

// A copy not drawn for this many frames is let go; a second of frames covers a screen that
// shows a picture now and then (a blinking hint) without keeping what left the screen.
constexpr long kKeepFrames = 60;
// The copies' pixels stay within this: past it, pictures are scaled as they are drawn. Small on
// purpose: the many small pictures (fruits, buttons) fit; a copy of a whole screen's background
// would cost a phone's window more memory than its scaling costs time.
constexpr size_t kPrescaledBudget = size_t{1} << 20;
} // namespace

Renderer2D::Renderer2D(SDL_Renderer* renderer) : renderer_(renderer), id_(g_nextId++) {
  if (!renderer_) throw std::invalid_argument("Renderer2D needs an SDL renderer");
  g_liveId = id_;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  SDL_GetRendererOutputSize(renderer_, &outputW_, &outputH_);
}

Renderer2D::~Renderer2D() {
  DropCopies(true);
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
  // Rounded at both edges, so neighbouring parts of a picture (a filled bar) meet exactly; in the
  // GPU copy's pixels, which a picture made smaller for the window has fewer of.
  const float sx = texture.gpuScaleX(), sy = texture.gpuScaleY();
  const float h = static_cast<float>(texture.height());
  int x0 = static_cast<int>(std::lround(source.x * sx));
  int x1 = static_cast<int>(std::lround(source.xMax() * sx));
  int top = static_cast<int>(std::lround((h - source.yMax()) * sy));
  int bottom = static_cast<int>(std::lround((h - source.y) * sy));
  if (x1 <= x0 || bottom <= top) return;
  SDL_Rect src{x0, top, x1 - x0, bottom - top};
  SDL_FRect dst{destination.x, screenH - destination.yMax(), destination.width, destination.height};
  // SDL measures the centre from the top-left corner and turns clockwise.
  SDL_FPoint center{pivot.x * destination.width, (1 - pivot.y) * destination.height};
  int flip = SDL_FLIP_NONE;
  if (flipX) flip |= SDL_FLIP_HORIZONTAL;
  if (flipY) flip |= SDL_FLIP_VERTICAL;
  SDL_Texture* drawn = gpu;
  const SDL_Rect* from = &src;
  if (software_) {
    // Whole pixels, as the software renderer draws them, so a copy of that size needs no scaling.
    // (It cuts sizes down: a picture 1079.99 pixels wide would be stretched from 1080 to 1079.)
    int width = static_cast<int>(std::lround(destination.width));
    int height = static_cast<int>(std::lround(destination.height));
    if (width <= 0 || height <= 0) return;
    dst.w = static_cast<float>(width);
    dst.h = static_cast<float>(height);
    center = {pivot.x * dst.w, (1 - pivot.y) * dst.h};
    if (width != src.w || height != src.h)
      if (SDL_Texture* copy = PrescaledCopy(texture, gpu, src, width, height)) {
        drawn = copy;
        from = nullptr;
      }
    // Blending costs a read of every pixel underneath; an opaque picture replaces them anyway.
    // Not when turned: the corners around a rotated picture are transparent.
    bool unblended = texture.opaque() && tint.a >= 1 && rotation == 0;
    SDL_SetTextureBlendMode(drawn, unblended ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }
  SDL_SetTextureColorMod(drawn, Channel(tint.r), Channel(tint.g), Channel(tint.b));
  SDL_SetTextureAlphaMod(drawn, Channel(tint.a));
  SDL_RenderCopyExF(renderer_, drawn, from, &dst, -rotation, &center,
                    static_cast<SDL_RendererFlip>(flip));
}

SDL_Texture* Renderer2D::PrescaledCopy(Texture& texture, SDL_Texture* gpu, const SDL_Rect& src,
                                       int width, int height) {
  const uint64_t serial = texture.serial();
  for (Prescaled& p : prescaled_) {
    if (p.texture != serial || p.srcX != src.x || p.srcY != src.y || p.srcW != src.w ||
        p.srcH != src.h || p.width != width || p.height != height)
      continue;
    if (!p.copy && p.lastFrame < frame_) {
      // Asked for again on a later frame: the size holds still, so it is worth a copy.
      size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
      if (prescaledBytes_ + bytes <= kPrescaledBudget) {
        p.copy = MakeCopy(gpu, src, width, height);
        if (p.copy) prescaledBytes_ += bytes;
      }
    }
    p.lastFrame = frame_;
    return p.copy;
  }
  prescaled_.push_back(
      {serial, src.x, src.y, src.w, src.h, width, height, nullptr, frame_, frame_});
  return nullptr;
}

SDL_Texture* Renderer2D::MakeCopy(SDL_Texture* gpu, const SDL_Rect& src, int width, int height) {
  SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, width, height);
  if (!copy) return nullptr;
  // Drawing into the copy resets what the frame's target had set: keep and restore it.
  SDL_Texture* target = SDL_GetRenderTarget(renderer_);
  SDL_Rect viewport{}, clip{};
  SDL_RenderGetViewport(renderer_, &viewport);
  const bool clipped = SDL_RenderIsClipEnabled(renderer_);
  if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
  bool made = SDL_SetRenderTarget(renderer_, copy) == 0;
  if (made) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The picture's own pixels, alpha included, scaled as a draw would scale them.
    SDL_SetTextureBlendMode(gpu, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(gpu, 255, 255, 255);
    SDL_SetTextureAlphaMod(gpu, 255);
    made = SDL_RenderCopy(renderer_, gpu, &src, nullptr) == 0;
    SDL_SetTextureBlendMode(gpu, SDL_BLENDMODE_BLEND);
  }
  SDL_SetRenderTarget(renderer_, target);
  SDL_RenderSetViewport(renderer_, &viewport);
  SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
  if (!made) {
    SDL_DestroyTexture(copy);
    return nullptr;
  }
  SDL_SetTextureScaleMode(copy, SDL_ScaleModeLinear);
  return copy;
}

void Renderer2D::EndFrame() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const bool resized = w != outputW_ || h != outputH_;
  outputW_ = w;
  outputH_ = h;
  DropCopies(resized);
  ++frame_;
}

void Renderer2D::DropCopies(bool all) {
  std::erase_if(prescaled_, [&](const Prescaled& p) {
    // A size asked for on one frame and not the next is a passing one.
    bool drop = all || (p.copy ? p.lastFrame + kKeepFrames < frame_ : p.lastFrame < frame_);
    if (drop && p.copy) {
      SDL_DestroyTexture(p.copy);
      prescaledBytes_ -= static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4;
    }
    return drop;
  });
}

size_t Renderer2D::prescaledCount() const {
  return static_cast<size_t>(std::count_if(prescaled_.begin(), prescaled_.end(),
                                           [](const Prescaled& p) { return p.copy; }));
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

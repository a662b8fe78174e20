#include "platform/render/Renderer2D.h"

#include "platform/render/DrawOp.h"
#include "platform/render/FrameDamage.h"
#include "platform/render/TurnedBlend.h"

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
// The premultiplied copies turned pictures are drawn from: a fruit of every kind at a phone's
// full size fits.
constexpr size_t kTurnableBudget = size_t{4} << 20;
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
  DrawOp op;
  op.kind = DrawOp::Kind::Copy;
  op.texture = gpu;
  op.picture = texture.serial();
  op.hasSource = true;
  op.source = src;
  int sourceW = src.w, sourceH = src.h;
  if (software_) {
    // Whole pixels, as the software renderer draws them, so a copy of that size needs no scaling.
    // (It cuts sizes down: a picture 1079.99 pixels wide would be stretched from 1080 to 1079.)
    int width = static_cast<int>(std::lround(destination.width));
    int height = static_cast<int>(std::lround(destination.height));
    if (width <= 0 || height <= 0) return;
    dst.w = static_cast<float>(width);
    dst.h = static_cast<float>(height);
    // It places pictures at whole pixels too, cutting the fraction off: a picture that moved
    // less than a pixel is drawn where it was, and a kept frame need not draw it again.
    dst.x = std::trunc(dst.x);
    dst.y = std::trunc(dst.y);
    center = {pivot.x * dst.w, (1 - pivot.y) * dst.h};
    SDL_Surface* turned = nullptr;
    if (keeping_ && target_ && rotation != 0 && CanBlendTurnedInto(*target_->format))
      turned = TurnSource(texture, gpu, src, width, height);
    if (turned) {
      op.turned = turned;
    } else if (width != src.w || height != src.h) {
      if (SDL_Texture* copy = PrescaledCopy(texture, gpu, src, width, height)) {
        op.texture = copy;
        op.hasSource = false;
        sourceW = width;
        sourceH = height;
      }
    }
    // Blending costs a read of every pixel underneath; an opaque picture replaces them anyway.
    // Not when turned: the corners around a rotated picture are transparent.
    bool unblended = texture.opaque() && tint.a >= 1 && rotation == 0;
    op.blend = unblended ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
  } else {
    SDL_GetTextureBlendMode(gpu, &op.blend);
  }
  op.r = Channel(tint.r);
  op.g = Channel(tint.g);
  op.b = Channel(tint.b);
  op.a = Channel(tint.a);
  op.destination = dst;
  op.angle = -rotation;
  if (software_ && rotation != 0) {
    // Turned in steps that move the picture's rim by at most a pixel, as it moves by whole pixels:
    // a fruit that only trembles is not drawn again. The steps divide 45 degrees, which stay exact.
    const double radius = std::max(1.0, 0.5 * std::max(double(dst.w), double(dst.h)));
    const double step = 45.0 / (2 * std::ceil(45.0 / (180.0 / M_PI / radius) / 2));
    op.angle = std::round(op.angle / step) * step;
  }
  op.center = center;
  op.flip = flip;
  Issue(op, sourceW, sourceH);
}

void Renderer2D::Issue(DrawOp& op, int sourceW, int sourceH) {
  if (!keeping_) {
    Execute(op, nullptr);
    return;
  }
  if (clip_) {
    op.clipped = true;
    op.clip = *clip_;
  }
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (op.Place(w, h, sourceW, sourceH)) kept_.push_back(op);
}

void Renderer2D::Execute(const DrawOp& op, const SDL_Rect* within) {
  if (keeping_) {
    // Drawn again in parts: each op under its own clip and the part's.
    SDL_Rect clip = within ? *within : op.clip;
    if (within && op.clipped) SDL_IntersectRect(within, &op.clip, &clip);
    SDL_RenderSetClipRect(renderer_, within || op.clipped ? &clip : nullptr);
  }
  switch (op.kind) {
  case DrawOp::Kind::Copy:
    if (op.turned) {
      // Drawn straight into the surface, after what SDL still has queued.
      SDL_RenderFlush(renderer_);
      SDL_Rect area = op.bounds;
      if (within) SDL_IntersectRect(&area, within, &area);
      TurnedDraw draw;
      draw.picture = op.turned;
      draw.x = static_cast<int>(op.destination.x);
      draw.y = static_cast<int>(op.destination.y);
      draw.angle = op.angle;
      draw.center = op.center;
      draw.flipX = (op.flip & SDL_FLIP_HORIZONTAL) != 0;
      draw.flipY = (op.flip & SDL_FLIP_VERTICAL) != 0;
      draw.r = op.r, draw.g = op.g, draw.b = op.b, draw.a = op.a;
      if (SDL_MUSTLOCK(target_)) SDL_LockSurface(target_);
      BlendTurned(draw, *target_, area);
      if (SDL_MUSTLOCK(target_)) SDL_UnlockSurface(target_);
      break;
    }
    SDL_SetTextureBlendMode(op.texture, op.blend);
    SDL_SetTextureColorMod(op.texture, op.r, op.g, op.b);
    SDL_SetTextureAlphaMod(op.texture, op.a);
    SDL_RenderCopyExF(renderer_, op.texture, op.hasSource ? &op.source : nullptr, &op.destination,
                      op.angle, &op.center, static_cast<SDL_RendererFlip>(op.flip));
    break;
  case DrawOp::Kind::Fill:
    SDL_SetRenderDrawBlendMode(renderer_, op.blend);
    SDL_SetRenderDrawColor(renderer_, op.r, op.g, op.b, op.a);
    SDL_RenderFillRectF(renderer_, &op.destination);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    break;
  case DrawOp::Kind::Clear:
    SDL_SetRenderDrawColor(renderer_, op.r, op.g, op.b, op.a);
    if (!within) {
      SDL_RenderClear(renderer_);
    } else {
      // A clear ignores the clip; an unblended fill of the part sets the same pixels.
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_RenderFillRectF(renderer_, &op.destination);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    break;
  }
}

void Renderer2D::BeginFrame(bool onlyChanges) {
  keeping_ = onlyChanges && software_;
  kept_.clear();
  clip_.reset();
  SDL_RenderSetClipRect(renderer_, nullptr);
}

const std::vector<SDL_Rect>& Renderer2D::FinishFrame() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (!keeping_) {
    drewWhole_ = true;
    whole_.assign(1, SDL_Rect{0, 0, w, h});
    return whole_;
  }
  if (!damage_) damage_ = std::make_unique<FrameDamage>();
  const std::vector<SDL_Rect>& parts = damage_->Next(kept_, w, h);
  drewWhole_ = damage_->whole();
  if (drewWhole_) {
    for (const DrawOp& op : kept_) Execute(op, nullptr);
  } else {
    for (const SDL_Rect& part : parts)
      for (const DrawOp& op : kept_)
        if (SDL_HasIntersection(&part, &op.bounds)) Execute(op, &part);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  damage_->Remember(kept_);
  keeping_ = false;
  clip_.reset();
  return parts;
}

void Renderer2D::RedrawWhole() {
  if (damage_) damage_->Forget();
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

SDL_Surface* Renderer2D::TurnSource(Texture& texture, SDL_Texture* gpu, const SDL_Rect& src,
                                    int width, int height) {
  const uint64_t serial = texture.serial();
  for (Turnable& t : turnable_) {
    if (t.texture != serial || t.gpu != gpu || t.srcX != src.x || t.srcY != src.y ||
        t.srcW != src.w || t.srcH != src.h || t.width != width || t.height != height)
      continue;
    if (!t.pixels && t.lastFrame < frame_) {
      const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
      if (turnableBytes_ + bytes <= kTurnableBudget) {
        // The picture at the size drawn, as SDL scales it, read back and premultiplied.
        SDL_Texture* copy = MakeCopy(gpu, src, width, height);
        SDL_Surface* straight =
            copy ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)
                 : nullptr;
        if (straight) {
          SDL_Texture* target = SDL_GetRenderTarget(renderer_);
          SDL_Rect viewport{};
          SDL_RenderGetViewport(renderer_, &viewport);
          if (SDL_SetRenderTarget(renderer_, copy) == 0 &&
              SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, straight->pixels,
                                   straight->pitch) == 0)
            t.pixels = PremultipliedCopy(*straight);
          SDL_SetRenderTarget(renderer_, target);
          SDL_RenderSetViewport(renderer_, &viewport);
          SDL_FreeSurface(straight);
        }
        if (copy) SDL_DestroyTexture(copy);
        if (t.pixels) turnableBytes_ += bytes;
      }
    }
    t.lastFrame = frame_;
    return t.pixels;
  }
  turnable_.push_back({serial, gpu, src.x, src.y, src.w, src.h, width, height, nullptr, frame_});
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
  // Every picture on the screen asks for its copy on every frame, drawn again or not: a copy not
  // asked for on this frame belongs to a size gone (a growing fruit's), and goes.
  std::erase_if(turnable_, [&](const Turnable& t) {
    bool drop = all || t.lastFrame < frame_;
    if (drop && t.pixels) {
      SDL_FreeSurface(t.pixels);
      turnableBytes_ -= static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4;
    }
    return drop;
  });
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
  DrawOp op;
  op.kind = DrawOp::Kind::Fill;
  op.destination = {rect.x, screenH - rect.yMax(), rect.width, rect.height};
  op.blend = SDL_BLENDMODE_BLEND;
  op.r = Channel(color.r);
  op.g = Channel(color.g);
  op.b = Channel(color.b);
  op.a = Channel(color.a);
  Issue(op, 0, 0);
}

void Renderer2D::Clear(Color color) {
  const Vector2 size = screenSize();
  DrawOp op;
  op.kind = DrawOp::Kind::Clear;
  op.destination = {0, 0, size.x, size.y};
  op.blend = SDL_BLENDMODE_NONE;
  op.r = Channel(color.r);
  op.g = Channel(color.g);
  op.b = Channel(color.b);
  op.a = Channel(color.a);
  // A clear sets the whole screen whatever the clip says.
  const std::optional<SDL_Rect> clip = clip_;
  clip_.reset();
  Issue(op, 0, 0);
  clip_ = clip;
}

void Renderer2D::SetClip(std::optional<Rect> rect) {
  if (!rect) {
    clip_.reset();
  } else {
    float screenH = screenSize().y;
    clip_ = SDL_Rect{static_cast<int>(rect->x), static_cast<int>(screenH - rect->yMax()),
                     static_cast<int>(rect->width), static_cast<int>(rect->height)};
  }
  if (!keeping_) SDL_RenderSetClipRect(renderer_, clip_ ? &*clip_ : nullptr);
}

std::shared_ptr<Texture> Renderer2D::CreateTexture(SDL_Surface* surface) {
  return Texture::FromSurface(surface);
}

} // namespace platform

#include "platform/render/RenderModule.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/InputQueue.h"
#include "platform/engine/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/ImageLibrary.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/FontLibrary.h"

namespace platform {
namespace {

// A GPU shows as a DRM device (or NVIDIA's own); without one, OpenGL can only rasterise on the CPU.
bool GpuPresent() {
  std::error_code ec;
  if (std::filesystem::exists("/dev/nvidiactl", ec)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

} // namespace

float RenderOptions::PictureScale(int w, int h) const {
  if (artWidth <= 0 || artHeight <= 0 || w <= 0 || h <= 0) return 1;
  // The larger of the two: a window wider than the art's shape still fills its width.
  const float scale = std::max(static_cast<float>(w) / static_cast<float>(artWidth),
                               static_cast<float>(h) / static_cast<float>(artHeight));
  return std::min(1.0f, scale);
}

RenderModule::RenderModule(RenderOptions options) : options_(std::move(options)) {
  if (options_.width <= 0 || options_.height <= 0)
    throw std::invalid_argument("Screen size must be positive");
  Screen::SetSize(options_.width, options_.height);
  if (options_.headless) return;
#ifndef __EMSCRIPTEN__
  // A page links both and has no threads to start.
  libraries_.thread = std::thread([] {
    // A failure is told again, and thrown, by the first picture or text that needs the library.
    try {
      ImageLibrary::Get();
      FontLibrary::Get();
    } catch (const std::exception&) {
    }
  });
#endif
  window_ = std::make_unique<Window>(options_.title, options_.width, options_.height);
  SDL_Renderer* r = nullptr;
  // A renderer named in SDL_RENDER_DRIVER is SDL's to pick, through the first call.
  const char* named = std::getenv("SDL_RENDER_DRIVER");
  bool software = options_.softwareRenderer ||
                  (options_.softwareWithoutGpu && !(named && *named) && !GpuPresent());
  if (!software)
    r = SDL_CreateRenderer(window_->sdl(), -1,
                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!r) {
    // Otherwise SDL tries an OpenGL context first, to see whether to draw the window through it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    r = SDL_CreateRenderer(window_->sdl(), -1, SDL_RENDERER_SOFTWARE);
  }
  if (!r) {
    std::string why = SDL_GetError();
    window_.reset();
    throw std::runtime_error("Cannot create a renderer: " + why);
  }
  renderer_ = std::make_unique<Renderer2D>(r);
  // SDL's software renderer draws into the window's own surface, which still holds the last frame
  // after it is shown: a frame buffer of ours would only cost its memory and a copy per frame.
  SDL_RendererInfo info{};
  drawsToWindow_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  UpdateScreenSize();
  // Pictures the scene loads from now on are decoded while it is being built, not as drawn.
  Texture::SetDecodeAhead(true);
}

RenderModule::~RenderModule() { Release(); }

void RenderModule::Release() {
  if (renderer_) {
    Texture::SetDecodeAhead(false);
    Texture::SetDrawScale(1);
    Texture::SetWaitForDecodes(true);
  }
  if (frame_ && renderer_) SDL_DestroyTexture(frame_);
  frame_ = nullptr;
  gamepad_.reset();
  renderer_.reset();
  window_.reset();
}

int RenderModule::AddOverlay(std::function<void(Renderer2D&)> draw) {
  overlays_.push_back({nextOverlay_, std::move(draw)});
  return nextOverlay_++;
}

void RenderModule::RemoveOverlay(int id) {
  std::erase_if(overlays_, [id](const Overlay& o) { return o.id == id; });
}

void RenderModule::UpdateScreenSize() {
  if (!renderer_) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_->sdl(), &w, &h);
  // A minimised window may report nothing; keep the last real size.
  if (w <= 0 || h <= 0) return;
  Screen::SetSize(w, h);
  // Grown past what the pictures were kept for, they are made again, sharper; shrunk, the
  // sharper copies stay.
  const float scale = options_.PictureScale(w, h);
  if (scale > Texture::drawScale() || framesDrawn_ == 0) Texture::SetDrawScale(scale);
}

void RenderModule::UpdatePaused() {
  // The system stops a minimised or hidden app's frames: pause first, resume once it is back.
  const bool paused = minimised_ || hidden_ || windowHidden_;
  if (paused == paused_) return;
  paused_ = paused;
  if (Engine* engine = Engine::TryCurrent()) engine->RaisePause(paused);
}

void RenderModule::PumpEvents() {
  if (!window_) return;
  SDL_Event event;
  // Started once the first frame is out: SDL's search for game controllers takes milliseconds that
  // the first frame would wait for, and a controller found is announced by an event anyway.
  if (!gamepad_ && framesDrawn_ > 0) gamepad_ = std::make_unique<Gamepad>();
  while (SDL_PollEvent(&event)) HandleEvent(event);
  if (gamepad_)
    for (int key : gamepad_->Repeat(SDL_GetTicks64() / 1000.0)) InputQueue::Instance().PushKey(key);
  // A window being opened is hidden and shown again on some systems: whether it is hidden is
  // read once its events are in, so that only a window that stays hidden pauses the app.
  windowHidden_ = (SDL_GetWindowFlags(window_->sdl()) & SDL_WINDOW_HIDDEN) != 0;
  UpdatePaused();
  UpdateScreenSize();
}

void RenderModule::HandleEvent(const SDL_Event& event) {
  Engine* engine = Engine::TryCurrent();
  auto& input = InputQueue::Instance();
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_->sdl(), &outW, &outH);
  int winW = std::max(1, window_->width()), winH = std::max(1, window_->height());
  // Window coordinates (y down) to drawing pixels (y up).
  auto toScreen = [&](float x, float y) {
    float sx = x * static_cast<float>(outW) / static_cast<float>(winW);
    float sy = y * static_cast<float>(outH) / static_cast<float>(winH);
    return Vector2{sx, static_cast<float>(outH) - sy};
  };
  auto updatePaused = [this] { UpdatePaused(); };
  if (gamepad_)
    for (int key : gamepad_->Handle(event)) input.PushKey(key);

  switch (event.type) {
  case SDL_QUIT:
    if (engine && !engine->quitRequested()) engine->RaiseQuit();
    break;
  case SDL_APP_WILLENTERBACKGROUND:
    hidden_ = true;
    updatePaused();
    break;
  case SDL_APP_DIDENTERFOREGROUND:
    hidden_ = false;
    updatePaused();
    break;
  case SDL_WINDOWEVENT:
    if (event.window.windowID != window_->id()) break;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      UpdateScreenSize();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The system may have lost what the window showed: the next frame shows all of it again.
      renderer_->RedrawWhole();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised_ = true;
      updatePaused();
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      minimised_ = false;
      updatePaused();
      break;
    default:
      break;
    }
    break;
  case SDL_MOUSEBUTTONDOWN:
    // Touches also arrive as mouse events; they are taken as fingers below.
    if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
    mouseDown_ = true;
    input.PushPointer(
        PointerInput::Kind::Down,
        toScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)), 0);
    break;
  case SDL_MOUSEMOTION:
    if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
    input.PushPointer(
        PointerInput::Kind::Move,
        toScreen(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)), 0);
    break;
  case SDL_MOUSEBUTTONUP:
    if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT ||
        !mouseDown_)
      break;
    mouseDown_ = false;
    input.PushPointer(
        PointerInput::Kind::Up,
        toScreen(static_cast<float>(event.button.x), static_cast<float>(event.button.y)), 0);
    break;
  case SDL_FINGERDOWN:
  case SDL_FINGERMOTION:
  case SDL_FINGERUP: {
    PointerInput::Kind kind = event.type == SDL_FINGERDOWN ? PointerInput::Kind::Down
                              : event.type == SDL_FINGERUP ? PointerInput::Kind::Up
                                                           : PointerInput::Kind::Move;
    Vector2 p{event.tfinger.x * static_cast<float>(outW),
              (1 - event.tfinger.y) * static_cast<float>(outH)};
    input.PushPointer(kind, p, static_cast<int>(event.tfinger.fingerId + 1));
    break;
  }
  case SDL_TEXTINPUT:
    input.PushText(event.text.text);
    break;
  case SDL_KEYDOWN:
    input.PushKey(static_cast<int>(event.key.keysym.sym));
    break;
  default:
    break;
  }
}

void RenderModule::Draw() {
  if (!renderer_) return;
  Texture::SetWaitForDecodes(!options_.firstFrameBeforePictures || framesDrawn_ > 0 ||
                             !options_.screenshotPath.empty());
  SDL_Renderer* r = renderer_->sdl();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(r, &w, &h);
  if (w <= 0 || h <= 0) return;
  Screen::SetSize(w, h);
  if (drawsToWindow_) {
    frameW_ = w;
    frameH_ = h;
  } else if (!frame_ || frameW_ != w || frameH_ != h) {
    if (frame_) SDL_DestroyTexture(frame_);
    frame_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!frame_) {
      Log::Error(std::string("Cannot create the frame buffer: ") + SDL_GetError());
      return;
    }
    SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
    frameW_ = w;
    frameH_ = h;
  }
  SDL_SetRenderTarget(r, frame_);
  // The window's surface keeps what it shows: the software renderer draws only what changed.
  renderer_->DrawInto(drawsToWindow_ ? SDL_GetWindowSurface(window_->sdl()) : nullptr);
  renderer_->BeginFrame(drawsToWindow_);
  Camera* camera = Camera::main();
  Color background = camera ? camera->backgroundColor : Color::black();
  background.a = 1;
  renderer_->Clear(background);
  if (camera) DrawSprites(w, h);
  for (size_t i = 0; i < overlays_.size(); ++i) {
    try {
      overlays_[i].draw(*renderer_);
    } catch (const std::exception& e) {
      Log::Error(std::string("Exception while drawing an overlay: ") + e.what());
    }
    renderer_->SetClip(std::nullopt);
  }
  const std::vector<SDL_Rect>& drawn = renderer_->FinishFrame();
  if (frame_) {
    SDL_SetRenderTarget(r, nullptr);
    SDL_RenderCopy(r, frame_, nullptr, nullptr);
    SDL_RenderPresent(r);
  } else if (renderer_->drewWhole()) {
    SDL_RenderPresent(r);
  } else if (!drawn.empty()) {
    // Only the parts drawn again go to the screen; nothing at all when nothing changed.
    SDL_RenderFlush(r);
    SDL_UpdateWindowSurfaceRects(window_->sdl(), drawn.data(), static_cast<int>(drawn.size()));
  }
  renderer_->EndFrame();
  ++framesDrawn_;
}

void RenderModule::DrawSprites(int width, int height) {
  Engine* engine = Engine::TryCurrent();
  Camera* camera = Camera::main();
  if (!engine || !camera || !(camera->orthographicSize > 0)) return;
  std::vector<SpriteRenderer*> drawn;
  for (SpriteRenderer* s : engine->FindObjectsOfType<SpriteRenderer>())
    if (s->enabled() && s->sprite && s->sprite->texture) drawn.push_back(s);
  std::sort(drawn.begin(), drawn.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->creationSerial() < b->creationSerial();
  });
  const float ppu = static_cast<float>(height) / (2 * camera->orthographicSize);
  const Vector3 eye = camera->transform().position();
  const float halfW = static_cast<float>(width) / 2, halfH = static_cast<float>(height) / 2;
  for (SpriteRenderer* s : drawn) {
    const Transform& t = s->transform();
    Vector2 pos = t.hasRenderPose ? t.renderPosition : t.position().xy();
    float rotation = t.hasRenderPose ? t.renderRotation : t.rotation();
    Vector3 scale = t.lossyScale() * s->drawScale;
    const Sprite& sprite = *s->sprite;
    float w = sprite.rect.width / sprite.pixelsPerUnit * std::abs(scale.x) * ppu;
    float h = sprite.rect.height / sprite.pixelsPerUnit * std::abs(scale.y) * ppu;
    if (w <= 0 || h <= 0) continue;
    float sx = (pos.x - eye.x) * ppu + halfW;
    float sy = (pos.y - eye.y) * ppu + halfH;
    float reach = w + h; // beyond any rotation about any pivot inside the sprite
    if (sx + reach < 0 || sx - reach > static_cast<float>(width) || sy + reach < 0 ||
        sy - reach > static_cast<float>(height))
      continue;
    bool flipX = scale.x < 0, flipY = scale.y < 0;
    Vector2 pivot{flipX ? 1 - sprite.pivot.x : sprite.pivot.x,
                  flipY ? 1 - sprite.pivot.y : sprite.pivot.y};
    Rect dst{sx - pivot.x * w, sy - pivot.y * h, w, h};
    renderer_->DrawTexture(*sprite.texture, sprite.rect, dst, s->color, rotation, pivot, flipX,
                           flipY);
  }
}

void RenderModule::SaveScreenshot(const std::string& path) {
  if (!renderer_ || (!frame_ && !drawsToWindow_) || framesDrawn_ == 0)
    throw std::runtime_error("Cannot save a screenshot: no frame has been drawn");
  SDL_Renderer* r = renderer_->sdl();
  SDL_Surface* shot =
      SDL_CreateRGBSurfaceWithFormat(0, frameW_, frameH_, 32, SDL_PIXELFORMAT_RGBA32);
  if (!shot) throw std::runtime_error(std::string("Cannot save a screenshot: ") + SDL_GetError());
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, frame_); // none when drawing to the window: the window's surface
  // The frame's own size: a window resized since it was drawn may have a larger surface.
  SDL_Rect area{0, 0, frameW_, frameH_};
  int read = SDL_RenderReadPixels(r, &area, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch);
  SDL_SetRenderTarget(r, previous);
  std::string error;
  if (read != 0)
    error = std::string("cannot read the frame: ") + SDL_GetError();
  else if (ImageLibrary::Get().savePng(shot, path.c_str()) != 0)
    error = IMG_GetError();
  SDL_FreeSurface(shot);
  if (!error.empty())
    throw std::runtime_error("Cannot save the screenshot '" + path + "': " + error);
}

void RenderModule::OnShutdown() {
  if (!options_.screenshotPath.empty()) {
    if (options_.headless) {
      Log::Warning("No screenshot written: nothing is drawn when headless");
    } else {
      try {
        SaveScreenshot(options_.screenshotPath);
        Log::Info("Screenshot written to " + options_.screenshotPath);
      } catch (const std::exception& e) {
        Log::Error(e.what());
      }
    }
  }
  Release();
}

} // namespace platform

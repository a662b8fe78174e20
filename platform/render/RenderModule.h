#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/EngineModule.h"
#include "platform/render/Gamepad.h"
#include "platform/render/Renderer2D.h"
#include "platform/render/Window.h"

struct SDL_Texture;
union SDL_Event;

namespace platform {

struct RenderOptions {
  bool headless = false;
  int width = 540; // first window size, or the screen size when headless
  int height = 960;
  std::string title = "Fruit Merge";
  std::string screenshotPath; // written at shutdown when set
  bool softwareRenderer = false;
  // Take SDL's software renderer when the machine has no GPU device: the accelerated one would
  // then be a CPU rasteriser behind OpenGL, slower to start and far heavier in memory.
  bool softwareWithoutGpu = false;
  // The screen size the pictures were made for. A smaller window draws them from copies made at
  // its scale (see Texture::SetDrawScale); 0 keeps every picture at its own size.
  int artWidth = 0, artHeight = 0;
  // The first frame is drawn without the pictures still being decoded, which appear from the
  // second, rather than waiting for them; not when screenshotPath is set.
  bool firstFrameBeforePictures = false;

  // The scale at which pictures are kept for a window of w x h pixels: at most 1.
  float PictureScale(int w, int h) const;
};

// The window and its drawing: pumps the window's events into the input queue and app events,
// draws every sprite through the main camera, then the overlays (the UI). Headless it only sets
// the screen size and draws nothing.
class RenderModule : public EngineModule {
public:
  explicit RenderModule(RenderOptions options = {});
  ~RenderModule() override;

  void PumpEvents() override;
  bool InBackground() const override { return paused_; }
  void Draw() override;
  void OnShutdown() override;

  // Called after the world, in the order added, while drawing in a window.
  int AddOverlay(std::function<void(Renderer2D&)> draw);
  void RemoveOverlay(int id);

  // Writes the last drawn frame as PNG. Throws std::runtime_error when nothing was drawn yet or
  // the file cannot be written.
  void SaveScreenshot(const std::string& path);

  bool headless() const { return options_.headless; }
  const RenderOptions& options() const { return options_; }
  Window* window() const { return window_.get(); }
  Renderer2D* renderer() const { return renderer_.get(); }
  long framesDrawn() const { return framesDrawn_; }

private:
  void HandleEvent(const SDL_Event& event);
  void UpdatePaused();
  void UpdateScreenSize();
  void DrawSprites(int width, int height);
  void Release();

  RenderOptions options_;
  // A thread joined when it goes (std::jthread, which the browser build's library lacks).
  struct JoinedThread {
    std::thread thread;
    JoinedThread() = default;
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;
    ~JoinedThread() {
      if (thread.joinable()) thread.join();
    }
  };
  // SDL_image and SDL_ttf, opened while the window is being made: the scene needs both.
  JoinedThread libraries_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Renderer2D> renderer_;
  std::unique_ptr<Gamepad> gamepad_; // in a window only
  // Every frame is drawn here first, so the last one stays readable after it was presented;
  // unless the renderer draws into the window's surface, which keeps it (drawsToWindow_).
  SDL_Texture* frame_ = nullptr;
  bool drawsToWindow_ = false;
  int frameW_ = 0, frameH_ = 0;
  struct Overlay {
    int id;
    std::function<void(Renderer2D&)> draw;
  };
  std::vector<Overlay> overlays_;
  int nextOverlay_ = 1;
  long framesDrawn_ = 0;
  bool mouseDown_ = false;
  // The window is minimised, the app sent to the background, or the window hidden; paused_
  // while any holds.
  bool minimised_ = false;
  bool hidden_ = false;
  bool windowHidden_ = false;
  bool paused_ = false;
};

} // namespace platform

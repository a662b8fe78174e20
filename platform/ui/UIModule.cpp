/*
 * Runs the UI's share of each frame. Input delivery lays out the canvases, processes pointers,
 * then passes text and keys to the focused field and keeps the remaining keys for the game.
 * Drawing happens separately, through an overlay callback registered with the render module once
 * one is found.
 */
#include "platform/ui/UIModule.h"

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/InputQueue.h"
#include "platform/engine/Log.h"
#include "platform/render/RenderModule.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

namespace platform {

void UIModule::AttachToRenderer() {
  // Called every frame, so the search repeats until a render module turns up and the overlay is
  // added just once.
  if (render_) return;
  Engine* engine = Engine::TryCurrent();
  if (!engine) return;
  // The render module may be added after this one, so it is looked for when frames run.
  render_ = engine->GetModule<RenderModule>();
  if (render_) overlay_ = render_->AddOverlay([](Renderer2D& r) { DrawAll(r); });
}

void UIModule::DeliverPointerEvents() {
  AttachToRenderer();
  LayoutAll();
  InputQueue& queue = InputQueue::Instance();
  events_.Process(queue.TakePointers());
  std::vector<std::string> text = queue.TakeText();
  std::vector<int> keys = queue.TakeKeys();
  // Typing reaches the field focused after this frame's taps.
  for (const std::string& t : text)
    if (InputField* field = InputField::Focused()) field->AppendText(t);
  // Cleared on each delivery, so a key is reported for one frame only.
  keysPressed_.clear();
  for (int k : keys) {
    // Focus is looked up again for each key: if one key ends it, those after it go to the game.
    if (InputField* field = InputField::Focused())
      field->ProcessKey(k);
    else
      keysPressed_.push_back(k);
  }
}

const std::vector<int>& UIModule::KeysPressed() {
  static const std::vector<int> none;
  Engine* engine = Engine::TryCurrent();
  UIModule* ui = engine ? engine->GetModule<UIModule>() : nullptr;
  return ui ? ui->keysPressed_ : none;
}

void UIModule::OnShutdown() {
  if (render_ && overlay_) render_->RemoveOverlay(overlay_);
  render_ = nullptr;
  overlay_ = 0;
}

void UIModule::LayoutAll() {
  for (Canvas* canvas : Canvas::RootCanvases()) canvas->LayoutIfChanged();
}

void UIModule::DrawAll(Renderer2D& renderer) {
  std::vector<Graphic*> graphics;
  for (Canvas* canvas : Canvas::RootCanvases()) {
    // Laid out again because game code may have changed the canvas since the input step.
    canvas->LayoutIfChanged();
    graphics.clear();
    canvas->CollectGraphics(graphics);
    for (Graphic* g : graphics) {
      Color tint = Color::white();
      if (auto* button = g->GetComponent<Button>()) tint = button->currentTint();
      // Text::Draw throws when its text cannot be rendered; catching per graphic lets the others
      // still be drawn.
      try {
        g->Draw(renderer, g->rectTransform().GetScreenRect(), tint);
      } catch (const std::exception& e) {
        Log::Error("Cannot draw '" + g->gameObject().name + "': " + e.what());
      }
    }
  }
}

} // namespace platform

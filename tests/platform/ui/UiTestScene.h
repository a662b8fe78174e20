/*
 * Sets up a UI scene for tests. A test makes a canvas, adds elements under it, pushes pointer
 * input and calls Frame, which runs the engine one step of 1/60 s. The screen size and the input
 * queue are shared by the whole process, so the scene takes them over when it is built and resets
 * them when it goes; two live scenes would disturb each other.
 */
#pragma once

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/InputQueue.h"
#include "platform/render/Screen.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIModule.h"
#include "support/LogCapture.h"

namespace uitest {

// A headless engine with the UI module, a screen of a chosen size and an empty input queue.
class UiScene {
public:
  explicit UiScene(int width = 1080, int height = 1920)
      : oldWidth_(platform::Screen::width()), oldHeight_(platform::Screen::height()) {
    platform::Screen::SetSize(width, height);
    platform::InputQueue::Instance().Clear();
    ui = &engine.AddModule<platform::UIModule>();
  }
  ~UiScene() {
    platform::InputQueue::Instance().Clear();
    platform::Screen::SetSize(oldWidth_, oldHeight_);
  }

  platform::GameObject& MakeCanvas(platform::Vector2 reference = {1080, 1920}, float match = 0) {
    auto& o = engine.CreateObject("Canvas");
    auto& c = o.AddComponent<platform::Canvas>();
    c.referenceResolution = reference;
    c.matchWidthOrHeight = match;
    return o;
  }

  // An element with an image, parented to `parent`.
  platform::GameObject& Element(platform::GameObject& parent, const std::string& name,
                                platform::Vector2 anchorMin, platform::Vector2 anchorMax,
                                platform::Vector2 sizeDelta,
                                platform::Vector2 anchoredPosition = {0, 0}) {
    auto& o = engine.CreateObject(name);
    o.transform().SetParent(&parent);
    auto& rt = platform::RectTransform::Get(o);
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.sizeDelta = sizeDelta;
    rt.anchoredPosition = anchoredPosition;
    // Pointer input hits graphics, so without the image a handler on this element would get no
    // touches of its own.
    o.AddComponent<platform::Image>();
    return o;
  }
  platform::GameObject& FullScreen(platform::GameObject& parent, const std::string& name) {
    return Element(parent, name, {0, 0}, {1, 1}, {0, 0});
  }

  void Push(platform::PointerInput::Kind kind, platform::Vector2 at, int id = 0) {
    platform::InputQueue::Instance().PushPointer(kind, at, id);
  }
  // Both go into the queue at once, so the next Frame handles the whole tap.
  void Tap(platform::Vector2 at, int id = 0) {
    Push(platform::PointerInput::Kind::Down, at, id);
    Push(platform::PointerInput::Kind::Up, at, id);
  }
  void Frame() { engine.Frame(1.0f / 60); }

  // Declared before the engine, so it is destroyed after it and is still there while the engine
  // shuts down.
  testsupport::LogCapture log;
  platform::Engine engine;
  platform::UIModule* ui = nullptr;

private:
  int oldWidth_, oldHeight_;
};

} // namespace uitest

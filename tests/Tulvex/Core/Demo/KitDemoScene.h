#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "Tulvex/GameEvent/KitTestScene.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/InputQueue.h"
#include "platform/render/Screen.h"
#include "platform/sdk/FB.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIModule.h"
#include "scenes/KitScenes.h"
#include "scenes/SceneCatalogue.h"
#include "support/LogCapture.h"

namespace kitdemo {

// A headless app with the UI on a 1080 x 1920 screen and every scene registered, offline, in a
// temporary data folder, for opening the kit's demo scenes and tapping their buttons.
class KitDemoScene {
public:
  KitDemoScene()
      : oldWidth_(platform::Screen::width()), oldHeight_(platform::Screen::height()),
        oldFrameRate_(platform::Application::targetFrameRate()) {
    platform::Screen::SetSize(1080, 1920);
    platform::InputQueue::Instance().Clear();
    platform::FB::Reset();
    engine->AddModule<platform::UIModule>();
    scenes::RegisterAllScenes();
  }
  ~KitDemoScene() {
    engine.reset();
    platform::FB::Reset();
    platform::InputQueue::Instance().Clear();
    platform::Screen::SetSize(oldWidth_, oldHeight_);
    platform::Application::setTargetFrameRate(oldFrameRate_);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0f / 60);
  }

  platform::GameObject& Object(const std::string& name) const {
    platform::GameObject* o = engine->Find(name);
    if (!o) throw std::runtime_error("no object '" + name + "' in the scene");
    return *o;
  }
  template <class T> T& Get(const std::string& name) const {
    T* c = Object(name).GetComponent<T>();
    if (!c) throw std::runtime_error("'" + name + "' lacks the component asked for");
    return *c;
  }

  // A press and release on the middle of the named element, delivered by the next frame.
  void Tap(const std::string& name) {
    const platform::Vector2 at =
        platform::RectTransform::Get(Object(name)).GetScreenRect().center();
    platform::InputQueue::Instance().PushPointer(platform::PointerInput::Kind::Down, at);
    platform::InputQueue::Instance().PushPointer(platform::PointerInput::Kind::Up, at);
    Frames(1);
  }

  kittest::DataFolderScope folder;
  kittest::OfflineScope offline;
  testsupport::LogCapture log;
  std::optional<platform::Engine> engine{std::in_place};

private:
  int oldWidth_, oldHeight_, oldFrameRate_;
};

} // namespace kitdemo

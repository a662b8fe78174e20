#pragma once

#include "platform/engine/Component.h"

namespace tulvex {

// The main demo menu: one handler per button, each opening one module's demo scene.
class MainDemoSceen : public platform::Component {
public:
  void OnAdsButtonClicked();
  void OnAudioDemoClicked();
  void OnGameEventDemoClicked();
  void OnInAppDemoClicked();
  void OnSafeAreaDemoClicked();
  void OnAbTestDemoClicked();
  void OnUiModeDemoClicked();
  void OnGameShellDemoClicked();
};

} // namespace tulvex

#pragma once

namespace tulvex {

// The demo shell's scene routes. Each loads its scene in place of the current one; a scene that
// is not part of the build makes the engine's scene loader throw std::runtime_error.
class Router {
public:
  Router() = delete;

  static void GoToAdsDemoScreen();
  static void GoToAudioDemoScreen();
  static void GoToGameEventDemoScreen();
  static void GoToBillingDemoScreen();
  static void GoToSafeAreaDemoScreen();
  static void GoToAbTestDemoScreen();
  static void GoToUiModeDemoScreen();
  static void GoToGameShellDemoScreen();
  static void GoToMainDemoScreen();
};

} // namespace tulvex

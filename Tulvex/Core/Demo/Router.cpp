/*
 * Maps each route to a fixed scene path and passes it to the engine through one local helper, so
 * moving a scene means changing its path here only.
 */
#include "Tulvex/Core/Demo/Router.h"

#include "platform/engine/Engine.h"

namespace tulvex {
namespace {

// Asks for the current engine on each call, so no reference is kept between scenes.
void Load(const char* scenePath) { platform::Engine::Current().LoadScene(scenePath); }

} // namespace

void Router::GoToAdsDemoScreen() { Load("Tulvex/Ads/Demo/MoPubTestScene"); }
void Router::GoToAudioDemoScreen() { Load("Tulvex/Audio/Demo/AudioDemoScene"); }
void Router::GoToGameEventDemoScreen() { Load("Tulvex/GameEvent/Demo/GameEventDemoScene"); }
void Router::GoToBillingDemoScreen() { Load("Tulvex/Billing/Demo/BillingDemoScene"); }
void Router::GoToSafeAreaDemoScreen() { Load("Tulvex/Ui/SafeArea/Demo/SafeAreaDemoScene"); }
void Router::GoToAbTestDemoScreen() { Load("Tulvex/AbTest/Demo/AbTestDemoScene"); }
void Router::GoToUiModeDemoScreen() { Load("Tulvex/Ui/UiMode/Demo/UiModeDemoScene"); }
// Unlike the other routes, this one opens a scene outside a Demo folder.
void Router::GoToGameShellDemoScreen() {
  Load("Tulvex/GameShell/Internal/InternalResources/ShellLaunchScene");
}
void Router::GoToMainDemoScreen() { Load("Tulvex/Core/Demo/MainDemoScene"); }

} // namespace tulvex

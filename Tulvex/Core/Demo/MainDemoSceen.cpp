/*
 * Ties each menu button to one static Router call and keeps no state, so a button's target is
 * chosen here while its scene path stays in Router. The in-app button opens the route that Router
 * calls billing.
 */
#include "Tulvex/Core/Demo/MainDemoSceen.h"

#include "Tulvex/Core/Demo/Router.h"

namespace tulvex {

void MainDemoSceen::OnAdsButtonClicked() { Router::GoToAdsDemoScreen(); }
void MainDemoSceen::OnAudioDemoClicked() { Router::GoToAudioDemoScreen(); }
void MainDemoSceen::OnGameEventDemoClicked() { Router::GoToGameEventDemoScreen(); }
void MainDemoSceen::OnInAppDemoClicked() { Router::GoToBillingDemoScreen(); }
void MainDemoSceen::OnSafeAreaDemoClicked() { Router::GoToSafeAreaDemoScreen(); }
void MainDemoSceen::OnAbTestDemoClicked() { Router::GoToAbTestDemoScreen(); }
void MainDemoSceen::OnUiModeDemoClicked() { Router::GoToUiModeDemoScreen(); }
void MainDemoSceen::OnGameShellDemoClicked() { Router::GoToGameShellDemoScreen(); }

} // namespace tulvex

#include "Tulvex/Core/Demo/StartApplicationDemoController.h"

#include <stdexcept>

#include "Tulvex/Core/Demo/Router.h"
#include "Tulvex/Core/DummyRequiredResource.h"

namespace tulvex {

void StartApplicationDemoController::Awake() {
  if (!InternalResourceLoader) throw std::invalid_argument("Resource Loader cannot be null.");
  _requiredResources = {std::make_shared<DummyRequiredResource>("ID#1")};
}

void StartApplicationDemoController::Start() {
  // Without a loader Awake has already reported the fault, and there is nothing to load.
  if (!InternalResourceLoader) return;
  InternalResourceLoader->Load(_requiredResources, [](bool allLoaded) {
    if (!allLoaded) throw std::runtime_error("Required resources failed");
    Router::GoToMainDemoScreen();
  });
}

} // namespace tulvex

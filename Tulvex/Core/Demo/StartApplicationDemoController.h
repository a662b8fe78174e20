#pragma once

#include <memory>
#include <vector>

#include "Tulvex/Core/IRequiredResource.h"
#include "Tulvex/Core/RequiredResourceLoader.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace tulvex {

// The kit's example start-up scene: loads one dummy resource, then opens the main demo menu.
class StartApplicationDemoController : public platform::Component {
public:
  // Set in the scene.
  platform::Ref<RequiredResourceLoader> InternalResourceLoader;

  // Throws std::invalid_argument("Resource Loader cannot be null.") when the loader is not set.
  void Awake() override;
  // Hands the list to the loader; a true result opens the main demo scene, a false one raises
  // "Required resources failed".
  void Start() override;

private:
  std::vector<std::shared_ptr<IRequiredResource>> _requiredResources;
};

} // namespace tulvex

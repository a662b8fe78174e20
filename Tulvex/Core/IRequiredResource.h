#pragma once

#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/ui/Text.h"

namespace tulvex {

// Something a start-up scene must have ready before the application proper begins.
class IRequiredResource {
public:
  virtual ~IRequiredResource() = default;

  // True while the resource still has to be loaded.
  virtual bool NeedToBeLoaded() = 0;
  // Loads the resource over as many frames as it needs, writing its progress into `statusText`.
  virtual platform::Task Load(platform::Ref<platform::Text> statusText) = 0;
};

} // namespace tulvex

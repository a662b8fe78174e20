#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Tulvex/Core/IRequiredResource.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/ui/Text.h"

namespace tulvex {

// Loads the resources of a start-up scene one after the other, on the frames after the call,
// and then says through a callback whether every one of them is loaded.
class RequiredResourceLoader : public platform::Component {
public:
  using RequiredResources = std::vector<std::shared_ptr<IRequiredResource>>;

  // Set in the scene: the label that the resources write their progress into.
  platform::Ref<platform::Text> InternalStatusText;

  // Throws std::invalid_argument("Status text cannot be null.") when the label is not set.
  void Awake() override;

  // Starts a loading task on this object and returns at once. The task waits one frame, loads
  // in list order each resource that needs it (waiting for each to finish), then calls
  // `doOnFinish` with true when none of them needs loading any more. The task, and with it the
  // call of `doOnFinish`, ends early if this object is destroyed or deactivated. An error in a
  // resource's own task is logged by the engine and ends that task only: the loader goes on,
  // and the resource, still unloaded, turns the result to false. An empty `doOnFinish` is an
  // std::invalid_argument.
  void Load(RequiredResources requiredResources, std::function<void(bool)> doOnFinish);

private:
  platform::Task LoadRequiredResources(RequiredResources requiredResources,
                                       std::function<void(bool)> doOnFinish);
};

} // namespace tulvex

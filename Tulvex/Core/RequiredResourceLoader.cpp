/*
 * Runs the resources' own load tasks in sequence inside one coroutine, then judges success by
 * asking each resource again, not by how its task ended.
 */
#include "Tulvex/Core/RequiredResourceLoader.h"

#include <stdexcept>
#include <utility>

namespace tulvex {

void RequiredResourceLoader::Awake() {
  if (!InternalStatusText) throw std::invalid_argument("Status text cannot be null.");
}

void RequiredResourceLoader::Load(RequiredResources requiredResources,
                                  std::function<void(bool)> doOnFinish) {
  if (!doOnFinish) throw std::invalid_argument("doOnFinish cannot be null.");
  StartCoroutine(LoadRequiredResources(std::move(requiredResources), std::move(doOnFinish)));
}

// Both parameters are taken by value: the coroutine outlives the call to Load, and its own list
// keeps the resources alive across every wait.
platform::Task RequiredResourceLoader::LoadRequiredResources(RequiredResources requiredResources,
                                                             std::function<void(bool)> doOnFinish) {
  co_await platform::NextFrame{};
  for (const auto& resource : requiredResources) {
    if (!resource->NeedToBeLoaded()) continue;
    co_await StartCoroutine(resource->Load(InternalStatusText));
  }
  // Every resource is asked, also after a first one that failed, so each reports its state.
  bool allLoaded = true;
  // An empty list leaves the result true.
  for (const auto& resource : requiredResources)
    if (resource->NeedToBeLoaded()) allLoaded = false;
  doOnFinish(allLoaded);
}

} // namespace tulvex

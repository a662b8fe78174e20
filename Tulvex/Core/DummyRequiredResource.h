#pragma once

#include <string>

#include "Tulvex/Core/IRequiredResource.h"

namespace tulvex {

// The demo's stand-in for a real resource: takes one second of game time to "load".
class DummyRequiredResource : public IRequiredResource {
public:
  explicit DummyRequiredResource(std::string id);

  bool NeedToBeLoaded() override { return !_loaded; }
  // The resource must outlive the task, as the loader's list keeps it.
  platform::Task Load(platform::Ref<platform::Text> statusText) override;

private:
  std::string _id;
  bool _loaded = false;
};

} // namespace tulvex

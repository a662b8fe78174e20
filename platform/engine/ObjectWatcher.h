#pragma once

namespace platform {

// Told when code changes what a mirror of an object copies from it (its transform, its layer,
// its list of components), so that the mirror refreshes only the objects that changed instead of
// comparing every object at every frame. The physics module's bodies are such mirrors.
class ObjectWatcher {
public:
  virtual void ObjectChanged() = 0;

protected:
  ~ObjectWatcher() = default;
};

} // namespace platform

#pragma once

#include <functional>
#include <string>

namespace platform {

class GameObject;

// A template object: a named recipe that adds the components and sets the fields of a fresh
// object. `Instantiate` runs it.
struct Prefab {
  std::string name;
  std::function<void(GameObject&)> build;
};

} // namespace platform

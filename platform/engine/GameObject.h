#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/ObjectWatcher.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Transform.h"

namespace platform {

class Component;
class Engine;

// A named scene object with a layer, an active flag, a transform and the components it owns.
class GameObject : public Object {
public:
  // Makes an object in the running engine. Inside a scene or prefab build its hooks wait for
  // the build to finish, so that the designer's fields are set first.
  static GameObject& Create(std::string name);

  std::string name;
  int layer() const { return layer_; }
  void setLayer(int layer);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  template <class T, class... Args> T& AddComponent(Args&&... args);
  template <class T> T* GetComponent() const;
  template <class T> std::vector<T*> GetComponents() const;
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  Ref<GameObject> ref() { return RefTo(this); }
  explicit GameObject(std::string n)
      : name(std::move(n)), transform_(*this), serial_(NextSerial()) {}
  // Objects in the order they were made: the scene's order.
  uint64_t serial() const { return serial_; }

  // The one watcher told of this object's changes (null for none); its physics body sets it.
  ObjectWatcher* watcher() const { return watcher_; }
  void setWatcher(ObjectWatcher* watcher) { watcher_ = watcher; }
  // Called by the transform and the setters of what a watcher copies.
  void NotifyChanged() {
    if (watcher_) watcher_->ObjectChanged();
  }

private:
  friend class Engine;
  friend class Component;
  friend class Transform;
  void Attach(std::shared_ptr<Component> c);
  bool IsPendingRemoval(const Component& c) const;
  void Wake();
  void UpdateActiveInHierarchy(bool parentActive);
  static uint64_t NextSerial();

  Transform transform_;
  ObjectWatcher* watcher_ = nullptr;
  int layer_ = 0;
  std::vector<std::shared_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool awake_ = false; // hooks run only once the object is built
  bool dontDestroyOnLoad_ = false;
  Engine* engine_ = nullptr;
  uint64_t serial_;
  uint64_t nextAttach_ = 0;
  // The engine's last two lookups of a component by type here (Engine::ComponentOn), good until a
  // component of this object is registered or torn down: the same pairs of fruits look each other
  // up at every step.
  struct Found {
    size_t slot = 0; // the type's registry slot + 1; 0: empty
    Component* component = nullptr;
    void* typed = nullptr;
  };
  uint64_t componentsVersion_ = 0;
  mutable uint64_t foundVersion_ = 0;
  mutable Found found_[2];
};

} // namespace platform

#include "platform/engine/Component.h"

namespace platform {

template <class T, class... Args> T& GameObject::AddComponent(Args&&... args) {
  auto c = std::make_shared<T>(std::forward<Args>(args)...);
  T& ref = *c;
  Attach(c);
  return ref;
}

template <class T> T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (!c->IsDestroyed() && !IsPendingRemoval(*c))
      if (auto p = dynamic_cast<T*>(c.get())) return p;
  return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto p = dynamic_cast<T*>(c.get()); p && !c->IsDestroyed()) out.push_back(p);
  return out;
}

} // namespace platform

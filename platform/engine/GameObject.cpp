/*
 * Attaches components to an object and turns changes of its active state into hook calls. Whether
 * it is active depends on its own flag and its ancestors', so a change is passed down the tree.
 * Hooks wait until the object is awake, and the engine handles first-time waking.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Engine.h"

namespace platform {

GameObject& GameObject::Create(std::string name) {
  return Engine::Current().CreateObject(std::move(name));
}

uint64_t GameObject::NextSerial() {
  static uint64_t next = 0;
  return ++next;
}

void GameObject::setLayer(int layer) {
  if (layer == layer_) return;
  layer_ = layer;
  NotifyChanged();
}

void GameObject::Attach(std::shared_ptr<Component> c) {
  c->gameObject_ = this;
  c->attachSerial_ = nextAttach_++;
  components_.push_back(c);
  NotifyChanged(); // a new component may receive the object's contact callbacks
  if (engine_) {
    // Registered before the hooks run, so an Awake that looks its component up through the
    // registry finds it.
    engine_->Register(*c);
    engine_->OnAttached(*c);
  }
}

bool GameObject::IsPendingRemoval(const Component& c) const { return c.destroyPending_; }

void GameObject::Wake() {
  // Set before the loop, because OnAttached ignores components of a sleeping object.
  awake_ = true;
  if (!activeInHierarchy_) return;
  for (size_t i = 0; i < components_.size(); ++i) {
    auto c = components_[i];
    if (c->destroyed_ || c->awoken_) continue;
    engine_->OnAttached(*c);
  }
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  bool parentActive = !transform_.parent_ || transform_.parent_->activeInHierarchy_;
  UpdateActiveInHierarchy(parentActive);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    Engine::SceneChanged();
    // A sleeping object only records the new state; Wake reads it later.
    if (awake_ && engine_ && !destroyed_) {
      for (size_t i = 0; i < components_.size(); ++i) {
        auto c = components_[i];
        if (c->destroyed_) continue;
        if (now) {
          if (!c->awoken_) {
            engine_->OnAttached(*c); // first activation: Awake, OnEnable, Start later
            continue;
          }
          if (c->enabled_ && !c->enabledCalled_) {
            // Pairs each OnEnable with one OnDisable, and is set first so that a nested change
            // doesn't repeat the hook.
            c->enabledCalled_ = true;
            Engine::Guard(*c, "OnEnable", [&] { c->OnEnable(); });
          }
          if (!c->started_) engine_->pendingStart_.push_back(c);
        } else {
          // Hiding an object ends its tasks.
          engine_->tasks().StopAllOf(c.get());
          if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            Engine::Guard(*c, "OnDisable", [&] { c->OnDisable(); });
          }
        }
      }
    }
  }
  // Each child's own flag is untouched: hiding and showing a parent brings back only children that
  // were active themselves.
  for (GameObject* child : transform_.children_) child->UpdateActiveInHierarchy(activeInHierarchy_);
}

} // namespace platform

/*
 * Ties a component to its GameObject and the engine. Enabling and disabling drive the OnEnable and
 * OnDisable callbacks; coroutines and calls by name go to the current engine's schedulers with
 * this component as their owner.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Engine.h"

namespace platform {

// Needs an attached GameObject, whereas isActiveAndEnabled accepts a missing one and answers
// false.
Transform& Component::transform() const { return gameObject_->transform(); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Engine::SceneChanged();
  // The flag is already stored, but no callback runs from here while the object is inactive or
  // either side has not awoken.
  if (!gameObject_ || !gameObject_->awake_ || !gameObject_->activeInHierarchy() || !awoken_) return;
  Engine& e = *gameObject_->engine_;
  if (enabled && !enabledCalled_) {
    // Set before the callback, so that an OnEnable which disables the component again still gets
    // its OnDisable.
    enabledCalled_ = true;
    Engine::Guard(*this, "OnEnable", [&] { OnEnable(); });
    if (!started_)
      e.pendingStart_.push_back(std::static_pointer_cast<Component>(shared_from_this()));
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    Engine::Guard(*this, "OnDisable", [&] { OnDisable(); });
  }
}

TaskHandle Component::StartCoroutine(Task task) {
  return Engine::Current().tasks().Start(std::move(task), this);
}
void Component::StopCoroutine(TaskHandle handle) { Engine::Current().tasks().Stop(handle); }
void Component::StopAllCoroutines() { Engine::Current().tasks().StopAllOf(this); }

void Component::RegisterMethod(const std::string& name, std::function<void()> method) {
  Engine::Current().repeatingCalls().Register(this, name, std::move(method));
}
void Component::Invoke(const std::string& name, float delay) {
  // The -1 takes the place of the period that InvokeRepeating passes.
  Engine::Current().repeatingCalls().Schedule(this, name, Engine::Current().time, delay, -1);
}
void Component::InvokeRepeating(const std::string& name, float firstDelay, float period) {
  Engine::Current().repeatingCalls().Schedule(this, name, Engine::Current().time, firstDelay,
                                              period);
}
void Component::CancelInvoke(const std::string& name) {
  Engine::Current().repeatingCalls().Cancel(this, &name);
}
// Passes null instead of a name, so the cancelling is not limited to one method.
void Component::CancelInvoke() { Engine::Current().repeatingCalls().Cancel(this, nullptr); }
bool Component::IsInvoking(const std::string& name) const {
  return Engine::Current().repeatingCalls().IsScheduled(this, name);
}

} // namespace platform

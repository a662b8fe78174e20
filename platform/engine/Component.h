#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/ContactHooks.h"
#include "platform/engine/Object.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"

namespace platform {

class GameObject;
class Transform;
class Collision2D;
class Collider2D;

// A behaviour on a scene object. The engine calls the hooks; each one that throws is logged and
// ends only that call.
class Component : public Object {
public:
  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }
  // From the start of its teardown (OnDisable, OnDestroy) on: contacts no longer reach it.
  bool tearingDown() const { return tearingDown_; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // A component without an update of its own says so the first time it is called, and the frame
  // loop skips it from then on (most components only draw or answer contacts).
  virtual void Update() { noUpdate_ = true; }
  virtual void LateUpdate() { noLateUpdate_ = true; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  // The contact and trigger hooks below that this component implements: only those are called.
  // Read when the component joins its object's physics body, so it must not change afterwards.
  virtual ContactHooks contactHooks() const { return ContactHooks::None; }
  virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionStay2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}
  virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
  virtual void OnTriggerExit2D(Collider2D& /*other*/) {}

  // Resumable tasks owned by this component; they end with its object.
  TaskHandle StartCoroutine(Task task);
  void StopCoroutine(TaskHandle handle);
  void StopAllCoroutines();

  // Repeating calls by method name, on scaled time. The name must have been registered.
  void RegisterMethod(const std::string& name, std::function<void()> method);
  void Invoke(const std::string& name, float delay);
  void InvokeRepeating(const std::string& name, float firstDelay, float period);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;

  template <class T> T* GetComponent() const;

private:
  friend class GameObject;
  friend class Engine;
  friend class ComponentRegistry;
  GameObject* gameObject_ = nullptr;
  uint64_t attachSerial_ = 0; // its place among its object's components
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;
  bool tearingDown_ = false; // its OnDisable or OnDestroy is running or has run
  bool noUpdate_ = false;
  bool noLateUpdate_ = false;
};

} // namespace platform

#include "platform/engine/GameObject.h"

namespace platform {
template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
} // namespace platform

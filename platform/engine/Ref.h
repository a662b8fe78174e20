#pragma once

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "platform/engine/Object.h"

namespace platform {

// A weak handle to a scene object or component: reads as none once its target is destroyed.
template <class T> class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const std::shared_ptr<T>& p) : ptr_(p), raw_(p.get()) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
      : ptr_(other.weak()), raw_(other.weak().expired() ? nullptr : other.raw()) {}

  // Scene objects live and die on the engine's thread, so a target that has not expired is still
  // there when read: no lock (two atomic counts) on every use.
  T* get() const {
    if (!raw_ || ptr_.expired() || raw_->IsDestroyed()) return nullptr;
    return raw_;
  }
  T* operator->() const {
    T* p = get();
    if (!p) throw std::runtime_error("The referenced object has been destroyed or was never set");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  const std::weak_ptr<T>& weak() const { return ptr_; }
  // The target's address, whether or not it is still there; get() says whether it is.
  T* raw() const { return raw_; }

private:
  std::weak_ptr<T> ptr_;
  T* raw_ = nullptr;
};

// A handle to an object that is alive now (`this` inside a component, for instance).
template <class T> Ref<T> RefTo(T* object) {
  if (!object) return {};
  return Ref<T>(std::shared_ptr<T>(object->shared_from_this(), object));
}
template <class T> Ref<T> RefTo(T& object) { return RefTo(&object); }

} // namespace platform

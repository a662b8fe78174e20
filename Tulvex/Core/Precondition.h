#pragma once

#include <memory>
#include <string>

namespace tulvex {

// Null checks for the kit's required collaborators. A failed check is a plain error: the kit
// never catches it, so it reaches whoever wired the kit together.
class Precondition {
public:
  // Throws std::runtime_error("Object is null") when `o` is null.
  static void CheckNotNull(const void* o);
  // The same with `errorMessage` as the error's text.
  static void CheckNotNull(const void* o, const std::string& errorMessage);

  // Smart pointers and scene references count as null when they point nowhere; a weak pointer
  // also when its target is gone.
  template <class P>
  requires requires(const P& p) { p.get(); }
  static void CheckNotNull(const P& o) { CheckNotNull(static_cast<const void*>(o.get())); }
  template <class T> static void CheckNotNull(const std::weak_ptr<T>& o) {
    CheckNotNull(static_cast<const void*>(o.lock().get()));
  }
};

} // namespace tulvex

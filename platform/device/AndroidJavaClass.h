#pragma once

#include <string>
#include <type_traits>

#include "platform/device/AndroidJavaObject.h"

namespace platform {

// Desktop stand-in for a handle on a Java class of the Android bridge. Only "java.util.Locale"
// exists; its static "getDefault" gives the process's locale. Other classes and methods throw
// std::runtime_error.
class AndroidJavaClass {
public:
  explicit AndroidJavaClass(std::string className);
  const std::string& className() const { return className_; }

  // Calls a static method without arguments. Supported: AndroidJavaObject from "getDefault" of
  // java.util.Locale. Like Java's, the default locale is never absent: an unset or "C" locale
  // reads as one with neither language nor country.
  template <class R> R CallStatic(const std::string& /*methodName*/) const {
    static_assert(!std::is_same_v<R, R>, "the bridge stand-in has no method of this return type");
  }

private:
  std::string className_;
};

template <>
AndroidJavaObject
AndroidJavaClass::CallStatic<AndroidJavaObject>(const std::string& methodName) const;

} // namespace platform

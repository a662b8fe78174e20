#pragma once

#include <string>
#include <type_traits>

namespace platform {

// Desktop stand-in for a handle on a Java object of the Android bridge. It knows the one class
// the app asks about, java.util.Locale, filled from the process's locale; anything else throws
// std::runtime_error, as the bridge does for a method it cannot find.
class AndroidJavaObject {
public:
  const std::string& className() const { return className_; }

  // Calls an instance method without arguments. Supported: std::string from the Locale methods
  // "getCountry", "getLanguage" and "toString".
  template <class R> R Call(const std::string& /*methodName*/) const {
    static_assert(!std::is_same_v<R, R>, "the bridge stand-in has no method of this return type");
  }

private:
  friend class AndroidJavaClass;
  AndroidJavaObject(std::string className, std::string language, std::string country);

  std::string className_;
  std::string language_;
  std::string country_;
};

template <> std::string AndroidJavaObject::Call<std::string>(const std::string& methodName) const;

} // namespace platform

/*
 * Answers string queries on a locale from the language and country given at construction, and
 * throws for method names it does not know.
 */
#include "platform/device/AndroidJavaObject.h"

#include <stdexcept>

namespace platform {

AndroidJavaObject::AndroidJavaObject(std::string className, std::string language,
                                     std::string country)
    : className_(std::move(className)), language_(std::move(language)),
      country_(std::move(country)) {}

template <> std::string AndroidJavaObject::Call<std::string>(const std::string& methodName) const {
  if (methodName == "getCountry") return country_;
  if (methodName == "getLanguage") return language_;
  // The underscore appears only with a country: "de" alone, "de_DE" with both, and "_DE" when the
  // language is empty.
  if (methodName == "toString") return country_.empty() ? language_ : language_ + "_" + country_;
  throw std::runtime_error("java.lang.NoSuchMethodError: no method with name='" + methodName +
                           "' signature='()Ljava/lang/String;' in class " + className_);
}

} // namespace platform

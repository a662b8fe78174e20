/*
 * Answers Java's default-locale query from the process's environment variables. The constructor
 * admits a single class name; CallStatic then picks a locale name, splits it into language and
 * country and hands both to a new AndroidJavaObject. The environment is read again on each
 * getDefault call, while an object already returned keeps its values.
 */
#include "platform/device/AndroidJavaClass.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace platform {
namespace {

const char* const kLocaleClass = "java.util.Locale";

// The locale that decides messages, by POSIX precedence; an empty variable counts as unset.
std::string ProcessLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

// "language[_territory][.codeset][@modifier]" -> language and territory.
void SplitLocale(std::string name, std::string& language, std::string& country) {
  language.clear();
  country.clear();
  // Cut before the comparison below, so that "C.UTF-8" counts as "C" too; "de_DE.UTF-8" becomes
  // "de_DE".
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return;
  auto underscore = name.find('_');
  language = name.substr(0, underscore);
  if (underscore != std::string::npos) country = name.substr(underscore + 1);
  // The cast matters because tolower is undefined for negative char values other than EOF.
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

AndroidJavaClass::AndroidJavaClass(std::string className) : className_(std::move(className)) {
  if (className_ != kLocaleClass)
    throw std::runtime_error("java.lang.ClassNotFoundException: " + className_);
}

template <>
AndroidJavaObject
AndroidJavaClass::CallStatic<AndroidJavaObject>(const std::string& methodName) const {
  if (methodName != "getDefault")
    throw std::runtime_error("java.lang.NoSuchMethodError: no static method with name='" +
                             methodName + "' in class " + className_);
  std::string language, country;
  SplitLocale(ProcessLocaleName(), language, country);
  return AndroidJavaObject(className_, language, country);
}

} // namespace platform

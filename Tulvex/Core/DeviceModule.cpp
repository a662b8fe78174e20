#include "Tulvex/Core/DeviceModule.h"

#include <algorithm>
#include <cctype>

#include "Tulvex/Core/DeviceManagerImpl.h"
#include "platform/device/AndroidJavaClass.h"
#include "platform/device/AndroidJavaObject.h"
#include "platform/device/SystemInfo.h"

namespace tulvex {

std::unique_ptr<DeviceManager> DeviceModule::ProvideDeviceManager() {
  std::string deviceType = ProvideDeviceType();
  std::string deviceCountry = ProvideDeviceCountry();
  return std::make_unique<DeviceManagerImpl>(std::move(deviceType), std::move(deviceCountry));
}

std::string DeviceModule::ProvideDeviceType() { return platform::SystemInfo::deviceModel(); }

// The bridge always gives a string (an empty one for a locale without a country), so there is
// no missing answer to turn into the empty string here.
std::string DeviceModule::ProvideDeviceCountry() { return GetLocaleCode(); }

std::string DeviceModule::GetLocaleCode() {
  platform::AndroidJavaClass localeClass("java.util.Locale");
  platform::AndroidJavaObject locale =
      localeClass.CallStatic<platform::AndroidJavaObject>("getDefault");
  std::string country = locale.Call<std::string>("getCountry");
  // Country codes are ASCII letters, which every culture upper-cases alike.
  std::transform(country.begin(), country.end(), country.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return country;
}

} // namespace tulvex

#pragma once

#include <memory>
#include <string>

#include "Tulvex/Core/DeviceManager.h"

namespace tulvex {

// Builds the device-information service from what the device reports now.
class DeviceModule {
public:
  // A new manager on every call, from the device model and then the locale's country, both read
  // afresh. Errors of the Android bridge reach the caller.
  std::unique_ptr<DeviceManager> ProvideDeviceManager();

private:
  static std::string ProvideDeviceType();
  static std::string ProvideDeviceCountry();
  // The default locale's country code in upper case, through the bridge to java.util.Locale.
  static std::string GetLocaleCode();
};

} // namespace tulvex

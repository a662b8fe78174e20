#pragma once

#include <string>

#include "Tulvex/Core/DeviceTarget.h"
#include "Tulvex/Core/RuntimeType.h"

namespace tulvex {

// Read-only answers about the device and the build the application runs on.
class DeviceManager {
public:
  virtual ~DeviceManager() = default;

  // The device's model name.
  virtual std::string GetDeviceType() = 0;
  // The upper-case country code of the device's locale, or empty.
  virtual std::string GetDeviceCountry() = 0;
  virtual bool IsIpad() = 0;
  virtual bool IsIphoneWithNotch() = 0;
  virtual bool IsEditor() = 0;
  virtual bool IsDevelopmentBuild() = 0;
  virtual RuntimeType GetRuntimeType() = 0;
  virtual DeviceTarget GetDeviceTarget() = 0;
};

} // namespace tulvex

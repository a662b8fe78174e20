#pragma once

#include <string>

#include "Tulvex/Core/DeviceManager.h"

namespace tulvex {

// The Android build's answers: the device facts it was given, and fixed platform answers.
class DeviceManagerImpl : public DeviceManager {
public:
  DeviceManagerImpl(std::string deviceType, std::string deviceCountry);

  std::string GetDeviceType() override { return _deviceType; }
  std::string GetDeviceCountry() override { return _deviceCountry; }
  bool IsIpad() override { return false; }
  bool IsIphoneWithNotch() override { return false; }
  bool IsEditor() override { return false; }
  bool IsDevelopmentBuild() override { return false; }
  RuntimeType GetRuntimeType() override { return RuntimeType::Android; }
  DeviceTarget GetDeviceTarget() override { return DeviceTarget::Android; }

private:
  std::string _deviceType;
  std::string _deviceCountry;
};

} // namespace tulvex

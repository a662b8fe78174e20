/*
 * Moves the two given strings into the members that the inline getters return.
 */
#include "Tulvex/Core/DeviceManagerImpl.h"

#include <utility>

namespace tulvex {

DeviceManagerImpl::DeviceManagerImpl(std::string deviceType, std::string deviceCountry)
    : _deviceType(std::move(deviceType)), _deviceCountry(std::move(deviceCountry)) {}

} // namespace tulvex

/*
 * Serves the advertising identifier from a process-wide cache, or asks the platform asynchronously
 * and stores the answer before passing it on.
 */
#include "Tulvex/GameEvent/Sender/AdvertisingIdUtils.h"

#include "platform/device/AdvertisingId.h"

namespace tulvex {

std::optional<std::string> AdvertisingIdUtils::_advertisingId;

void AdvertisingIdUtils::GetAsyncAdvertisingId(Callback callback) {
  // Calls made before the first answer arrives each send their own request, and the latest answer
  // stays cached.
  if (_advertisingId) {
    callback(_advertisingId);
    return;
  }
  platform::AdvertisingId::RequestAdvertisingIdentifierAsync(
      [callback = std::move(callback)](std::optional<std::string> identifier, bool /*tracking*/,
                                       std::string /*error*/) {
        _advertisingId = std::move(identifier);
        callback(_advertisingId);
      });
}

void AdvertisingIdUtils::ResetCache() { _advertisingId.reset(); }

} // namespace tulvex

#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tulvex {

// The device's advertising identifier, asked of the platform once and cached for the process.
class AdvertisingIdUtils {
public:
  using Callback = std::function<void(const std::optional<std::string>& identifier)>;

  AdvertisingIdUtils() = delete;

  // Calls back at once with the cached identifier, or when the platform answers. An answer
  // without an identifier is passed on as none and not cached, so the next call asks again.
  static void GetAsyncAdvertisingId(Callback callback);

  // Forgets the cached identifier (tests start each case from a fresh process state).
  static void ResetCache();

private:
  static std::optional<std::string> _advertisingId;
};

} // namespace tulvex

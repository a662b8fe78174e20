#pragma once

#include <optional>

namespace platform {

enum class NetworkReachability {
  NotReachable,
  ReachableViaCarrierDataNetwork,
  ReachableViaLocalAreaNetwork
};

// Whether the device can reach the internet: some network interface other than the loopback is
// up and running. It says nothing about a given host; a request finds that out by itself.
class Reachability {
public:
  static NetworkReachability internetReachability();

  // The app's --offline: reports none whatever the interfaces say.
  static void SetForcedOffline(bool offline);
  static bool forcedOffline();
  // Tests pin the answer; an empty optional goes back to the interfaces.
  static void SetOverride(std::optional<NetworkReachability> reachability);
};

} // namespace platform

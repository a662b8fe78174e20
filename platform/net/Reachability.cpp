/*
 * Tells from the flags of the network interfaces whether and how the device is connected. The
 * forced-offline switch answers first, then the override, and only then a cached reading of the
 * interfaces.
 */
#include "platform/net/Reachability.h"

#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <string_view>

namespace platform {
namespace {

bool g_forcedOffline = false;
std::optional<NetworkReachability> g_override;

struct Cache {
  NetworkReachability value = NetworkReachability::NotReachable;
  std::chrono::steady_clock::time_point readAt{};
  bool valid = false;
};
Cache g_cache;

// Names that Linux and Android give to cellular modems.
bool IsCarrierInterface(std::string_view name) {
  // Names match by prefix, so "rmnet_data0" counts, while "rev_rmnet0" needs an entry of its own.
  for (std::string_view prefix : {"rmnet", "wwan", "ccmni", "pdp", "rev_rmnet", "usb_rmnet"})
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

NetworkReachability ReadInterfaces() {
  ifaddrs* list = nullptr;
  // A failed read counts as no network, and the caller caches it like any other answer.
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool lan = false, carrier = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    const unsigned flags = a->ifa_flags;
    if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    // Whatever is not named like a modem counts as local, "eth0" and "tun0" alike.
    if (a->ifa_name && IsCarrierInterface(a->ifa_name))
      carrier = true;
    else
      lan = true;
  }
  freeifaddrs(list);
  // The local network wins when both kinds are up: "wlan0" with "rmnet0" gives
  // ReachableViaLocalAreaNetwork.
  if (lan) return NetworkReachability::ReachableViaLocalAreaNetwork;
  if (carrier) return NetworkReachability::ReachableViaCarrierDataNetwork;
  return NetworkReachability::NotReachable;
}

} // namespace

NetworkReachability Reachability::internetReachability() {
  if (g_forcedOffline) return NetworkReachability::NotReachable;
  if (g_override) return *g_override;
  // Every event asks; the interface list is read at most once a second so that the question
  // costs nothing on the event road.
  auto now = std::chrono::steady_clock::now();
  // A reading taken at 10.0 s still answers at 10.9 s and is renewed at 11.0 s.
  if (!g_cache.valid || now - g_cache.readAt >= std::chrono::seconds(1)) {
    g_cache.value = ReadInterfaces();
    g_cache.readAt = now;
    g_cache.valid = true;
  }
  return g_cache.value;
}

void Reachability::SetForcedOffline(bool offline) { g_forcedOffline = offline; }
bool Reachability::forcedOffline() { return g_forcedOffline; }
// The cache is left alone, so clearing the override may bring back a reading up to a second old.
void Reachability::SetOverride(std::optional<NetworkReachability> reachability) {
  g_override = reachability;
}

} // namespace platform

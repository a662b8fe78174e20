// Reachability in the browser: a page sees no network interfaces, only whether the browser thinks
// it is online. Built instead of Reachability.cpp.
#include <emscripten/emscripten.h>

#include "platform/net/Reachability.h"

EM_JS(int, fruitmerge_browser_online, (), {
  return (typeof navigator === "undefined" || navigator.onLine !== false) ? 1 : 0;
});

namespace platform {
namespace {
bool g_forcedOffline = false;
std::optional<NetworkReachability> g_override;
} // namespace

NetworkReachability Reachability::internetReachability() {
  if (g_forcedOffline) return NetworkReachability::NotReachable;
  if (g_override) return *g_override;
  // The browser does not say which kind of network it is on: any network is taken as a local one.
  return fruitmerge_browser_online() ? NetworkReachability::ReachableViaLocalAreaNetwork
                                     : NetworkReachability::NotReachable;
}

void Reachability::SetForcedOffline(bool offline) { g_forcedOffline = offline; }
bool Reachability::forcedOffline() { return g_forcedOffline; }
void Reachability::SetOverride(std::optional<NetworkReachability> reachability) {
  g_override = reachability;
}

} // namespace platform

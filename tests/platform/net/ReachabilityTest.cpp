/*
 * Checks which source decides the reachability answer: forced offline comes before the override,
 * and the network interfaces decide when neither is set. Both settings are static and outlast a
 * test, so the fixture resets them after each one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/net/Reachability.h"

using platform::NetworkReachability;
using platform::Reachability;

namespace {

class ReachabilityTest : public ::testing::Test {
protected:
  ~ReachabilityTest() override {
    Reachability::SetForcedOffline(false);
    Reachability::SetOverride(std::nullopt);
  }
};

TEST_F(ReachabilityTest, ForcedOfflineWinsOverTheTestOverride) {
  Reachability::SetOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Reachability::internetReachability(),
            NetworkReachability::ReachableViaCarrierDataNetwork);
  Reachability::SetForcedOffline(true);
  EXPECT_TRUE(Reachability::forcedOffline());
  EXPECT_EQ(Reachability::internetReachability(), NetworkReachability::NotReachable);
  Reachability::SetForcedOffline(false);
  // With the override gone, forced offline must still win by itself, whatever the interfaces say.
  Reachability::SetOverride(std::nullopt);
  Reachability::SetForcedOffline(true);
  EXPECT_EQ(Reachability::internetReachability(), NetworkReachability::NotReachable);
}

// The kernel's own account: an interface other than the loopback whose state is "up".
bool SomeInterfaceIsUp() {
  // With an error code, a folder that cannot be opened gives an empty loop instead of an
  // exception, and the answer is false.
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
    if (entry.path().filename() == "lo") continue;
    std::ifstream state(entry.path() / "operstate");
    std::string text;
    if (state >> text && text == "up") return true;
  }
  return false;
}

TEST_F(ReachabilityTest, WithoutOverridesTheInterfacesDecide) {
  const NetworkReachability r = Reachability::internetReachability();
  // Checked in one direction only: an interface may work while its state reads "unknown", so
  // finding none "up" proves nothing.
  if (SomeInterfaceIsUp()) {
    EXPECT_NE(r, NetworkReachability::NotReachable);
  }
  // Asking again within the second gives the same answer without reading the interfaces.
  EXPECT_EQ(Reachability::internetReachability(), r);
}

} // namespace

/*
 * Compares the reported device model with what the system itself says: the firmware's product name
 * where there is one, else the machine field of uname.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/utsname.h>

#include "platform/device/SystemInfo.h"

using namespace platform;

namespace {

TEST(SystemInfoTest, TheDeviceModelIsTheMachinesOwnNameWithoutSurroundingSpace) {
  std::string model = SystemInfo::deviceModel();
  // This has to stop the test, as front() and back() are undefined on an empty string.
  ASSERT_FALSE(model.empty());
  EXPECT_FALSE(std::isspace(static_cast<unsigned char>(model.front())));
  EXPECT_FALSE(std::isspace(static_cast<unsigned char>(model.back())));

  std::ifstream dmi("/sys/devices/virtual/dmi/id/product_name");
  std::stringstream text;
  // A missing file leaves the text empty, so it takes the same branch below as a blank one.
  if (dmi) text << dmi.rdbuf();
  struct utsname info;
  ASSERT_EQ(uname(&info), 0);
  // Either the firmware's product name (the file ends in a newline) or the architecture.
  if (text.str().find_first_not_of(" \t\r\n") != std::string::npos)
    EXPECT_NE(text.str().find(model), std::string::npos);
  else
    EXPECT_EQ(model, info.machine);
  EXPECT_EQ(SystemInfo::deviceModel(), model);
}

} // namespace

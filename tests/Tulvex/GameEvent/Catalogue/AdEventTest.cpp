/*
 * Checks that `AdEvent` keeps its four texts and writes them as JSON without spaces, in a fixed
 * order and with quotes escaped.
 */
#include <gtest/gtest.h>

#include "Tulvex/GameEvent/Catalogue/AdEvent.h"

TEST(AdEventTest, WritesItsFourFieldsInOrderAsCompactJson) {
  tulvex::AdEvent ad("net \"one\"", "menu", "p-1", "rewarded");
  EXPECT_EQ(ad.advertiser, "net \"one\"");
  EXPECT_EQ(ad.metaplacement, "menu");
  EXPECT_EQ(ad.placement, "p-1");
  EXPECT_EQ(ad.type, "rewarded");
  EXPECT_EQ(
      ad.ToJSONString(),
      R"({"advertiser":"net \"one\"","metaplacement":"menu","placement":"p-1","type":"rewarded"})");
}

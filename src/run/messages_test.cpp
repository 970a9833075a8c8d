/*
 * Pins the stale-node notice for node 2 and for 255, the highest node a uint8_t count reaches.
 */
#include "run/messages.h"

#include <gtest/gtest.h>

namespace quibtrak {
namespace {

TEST(DailyTotalsTest, StaleNodeNotice) {
  EXPECT_EQ(StaleNodeNotice(2).View(), "Node#2 not up-to-date...");
  EXPECT_EQ(StaleNodeNotice(255).View(), "Node#255 not up-to-date...");
}

}  // namespace
}  // namespace quibtrak

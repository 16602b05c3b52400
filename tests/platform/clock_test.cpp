/*
 * Reads the system clock once and checks each field of that single reading against its calendar
 * range, months and days counting from 1.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace kuvra {
namespace {

TEST(SystemClock, ReportsAValidLocalDateTime)
{
    const LocalDateTime t = SystemClock().now();
    EXPECT_GE(t.year, 2020);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
    EXPECT_TRUE(t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
    EXPECT_TRUE(t.second >= 0 && t.second <= 59);
}

}  // namespace
}  // namespace kuvra

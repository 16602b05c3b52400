// The one-second tick's scheduling against a wall clock the test moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recording/tick_scheduler.h"

namespace kuvra {
namespace {

class TickSchedulerTest : public testing::Test {
protected:
    // The timer fires `lateMs` after the delay it was armed with.
    void fire(std::int64_t lateMs = 0)
    {
        ASSERT_FALSE(delays.empty());
        nowMs += delays.back() + lateMs;
        scheduler.onTimeout();
    }

    std::int64_t nowMs = 1'700'000'000'400;  // 400 ms into a second
    std::vector<int> delays;
    std::vector<std::int64_t> ticksAt;
    std::int64_t tickCostMs = 0;
    TickScheduler scheduler{[this] { return nowMs; }, [this](int d) { delays.push_back(d); },
                            [this] {
                                ticksAt.push_back(nowMs);
                                nowMs += tickCostMs;
                            }};
};

TEST_F(TickSchedulerTest, FiresJustAfterEverySecondBoundary)
{
    scheduler.start();
    ASSERT_EQ(delays, std::vector<int>{600 + TickScheduler::kMarginMs});
    for (int i = 0; i < 5; ++i)
        fire();
    ASSERT_EQ(ticksAt.size(), 5u);
    for (std::size_t i = 0; i < ticksAt.size(); ++i)
        EXPECT_EQ(ticksAt[i], 1'700'000'001'000 + 1000 * static_cast<std::int64_t>(i) +
                                  TickScheduler::kMarginMs);
}

TEST_F(TickSchedulerTest, ALateTickDoesNotShiftTheFollowingOnes)
{
    scheduler.start();
    fire(700);  // 720 ms into its second, still the second it was due in
    ASSERT_EQ(ticksAt.size(), 1u);
    EXPECT_EQ(ticksAt[0] % 1000, 720);
    EXPECT_EQ(delays.back(), 280 + TickScheduler::kMarginMs);
    fire();
    EXPECT_EQ(ticksAt.back() % 1000, TickScheduler::kMarginMs);
    EXPECT_EQ(ticksAt.back() / 1000, ticksAt.front() / 1000 + 1);  // no second skipped
}

TEST_F(TickSchedulerTest, AnEarlyTimerInTheSameSecondOnlyRearms)
{
    scheduler.start();
    fire();
    // A timer that fires 30 ms early lands in the second that already had its tick.
    fire(-30 - TickScheduler::kMarginMs);
    EXPECT_EQ(ticksAt.size(), 1u);
    EXPECT_EQ(delays.back(), 30 + TickScheduler::kMarginMs);
    fire();
    ASSERT_EQ(ticksAt.size(), 2u);
    EXPECT_EQ(ticksAt[1] / 1000, ticksAt[0] / 1000 + 1);
}

TEST_F(TickSchedulerTest, ATickThatRunsIntoTheNextSecondMakesItDueAtOnce)
{
    scheduler.start();
    tickCostMs = 1100;  // the tick itself took longer than a second
    fire();
    EXPECT_EQ(delays.back(), 0);
    tickCostMs = 0;
    fire();
    ASSERT_EQ(ticksAt.size(), 2u);
    EXPECT_EQ(ticksAt[1] / 1000, ticksAt[0] / 1000 + 1);
}

TEST_F(TickSchedulerTest, AClockSetBackStillTicksOncePerSecond)
{
    scheduler.start();
    fire();
    nowMs -= 60'000;
    fire();
    EXPECT_EQ(ticksAt.size(), 2u);
}

}  // namespace
}  // namespace kuvra

// The tick's scheduling against clocks the test moves: the one-second rule where the system has
// no wall-clock alarm, the one alarm a slot where it has, and the rule that tells a program held
// up across a due second (its slot recorded late, once) from a machine that slept or a clock
// that was set (not recorded).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording/tick_scheduler.h"
#include "support/fakes.h"

namespace kuvra {
namespace {

using test::millisecondsAt;

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;

std::string keyOf(const LocalDateTime& t)
{
    return formatTimeText(t).substr(0, 12);
}

// Wall clock, awake time and time since boot, moved by the test; the local time is the wall
// clock read as UTC, shifted by `zoneOffsetMs`. The scheduler's timers are recorded, not run. A
// slot handed on within its own due second counts as on time (ticksAt), any other as late.
class TickSchedulerTest : public testing::Test {
protected:
    TickScheduler make(bool withAlarm, bool withMachineClocks = true)
    {
        TickScheduler::Clocks clocks{
            .wallMs = [this] { return nowMs; },
            .local =
                [this] {
                    test::FakeClock c;
                    c.setMillisecondsSinceEpoch(nowMs + zoneOffsetMs);
                    return c.now();
                },
        };
        if (withMachineClocks) {
            clocks.awakeMs = [this] { return awakeMs; };
            clocks.bootMs = [this] { return bootMs; };
        }
        TickScheduler::Timers timers{.armAfter = [this](int d) { delays.push_back(d); }};
        if (withAlarm)
            timers.armAt = [this](std::int64_t at) { alarms.push_back(at); };
        return TickScheduler(clocks, timers, [this](const LocalDateTime& slot) {
            const LocalDateTime local = localNow();
            if (formatTimeText(local) == formatTimeText(slot))
                ticksAt.push_back(nowMs);
            else
                late.push_back(keyOf(slot));
            nowMs += tickCostMs;
            awakeMs += tickCostMs;
            bootMs += tickCostMs;
        });
    }
    LocalDateTime localNow() const
    {
        test::FakeClock c;
        c.setMillisecondsSinceEpoch(nowMs + zoneOffsetMs);
        return c.now();
    }
    // Time passes with the program running.
    void run(std::int64_t ms)
    {
        nowMs += ms;
        awakeMs += ms;
        bootMs += ms;
    }
    // The one-second timer fires `lateMs` after the delay it was armed with.
    void fire(TickScheduler& scheduler, std::int64_t lateMs = 0)
    {
        ASSERT_FALSE(delays.empty());
        run(delays.back() + lateMs);
        looksAt.push_back(nowMs);
        scheduler.onTimeout();
    }
    // The alarm fires `lateMs` after its instant.
    void ring(TickScheduler& scheduler, std::int64_t lateMs = 0)
    {
        ASSERT_FALSE(alarms.empty());
        run(alarms.back() + lateMs - nowMs);
        scheduler.onTimeout();
    }

    std::int64_t nowMs = millisecondsAt({2024, 2, 3, 9, 7, 13}) + 400;
    std::int64_t awakeMs = 5'000'000;
    std::int64_t bootMs = 7'000'000;
    std::int64_t zoneOffsetMs = 0;
    std::int64_t tickCostMs = 0;
    std::vector<int> delays;
    std::vector<std::int64_t> alarms;
    std::vector<std::int64_t> looksAt;  // the one-second timer's firings
    std::vector<std::int64_t> ticksAt;
    std::vector<std::string> late;
};

const std::int64_t kDue0910 = millisecondsAt({2024, 2, 3, 9, 10, 0});
const std::int64_t kDue0905 = millisecondsAt({2024, 2, 3, 9, 5, 0});

TEST(NextSlotStart, IsTheNextFiveMinuteBoundaryAcrossHoursDaysAndYears)
{
    struct Case {
        LocalDateTime from, next;
    };
    const Case cases[] = {
        {{2024, 2, 3, 9, 7, 13}, {2024, 2, 3, 9, 10, 0}},
        {{2024, 2, 3, 9, 10, 0}, {2024, 2, 3, 9, 15, 0}},  // never the second itself
        {{2024, 2, 3, 9, 14, 59}, {2024, 2, 3, 9, 15, 0}},
        {{2024, 2, 3, 9, 55, 0}, {2024, 2, 3, 10, 0, 0}},
        {{2024, 2, 28, 23, 58, 1}, {2024, 2, 29, 0, 0, 0}},
        {{2023, 12, 31, 23, 59, 59}, {2024, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTimeText(nextSlotStart(c.from)), formatTimeText(c.next))
            << formatTimeText(c.from);
}

// The one-second rule, where the system has no wall-clock alarm.

TEST_F(TickSchedulerTest, FiresJustAfterEverySecondBoundaryAndRecordsOnlyTheDueOne)
{
    nowMs = kDue0910 - 2600;  // 09:09:57.4
    TickScheduler scheduler = make(false);
    scheduler.start();
    ASSERT_EQ(delays, std::vector<int>{600 + TickScheduler::kMarginMs});
    for (int i = 0; i < 5; ++i)
        fire(scheduler);
    ASSERT_EQ(looksAt.size(), 5u);
    for (std::size_t i = 0; i < looksAt.size(); ++i)
        EXPECT_EQ(looksAt[i],
                  kDue0910 - 2000 + 1000 * static_cast<std::int64_t>(i) + TickScheduler::kMarginMs);
    // The other seconds record nothing.
    EXPECT_EQ(ticksAt, std::vector<std::int64_t>{kDue0910 + TickScheduler::kMarginMs});
    EXPECT_TRUE(late.empty());
}

TEST_F(TickSchedulerTest, ALateTickDoesNotShiftTheFollowingOnes)
{
    nowMs = kDue0910 - 600;
    TickScheduler scheduler = make(false);
    scheduler.start();
    fire(scheduler, 700);  // 720 ms into its second, still the second it was due in
    ASSERT_EQ(ticksAt.size(), 1u);
    EXPECT_EQ(ticksAt[0], kDue0910 + 720);
    EXPECT_EQ(delays.back(), 280 + TickScheduler::kMarginMs);
    fire(scheduler);
    EXPECT_EQ(looksAt.back(), kDue0910 + 1000 + TickScheduler::kMarginMs);  // no second skipped
    EXPECT_EQ(ticksAt.size(), 1u);
}

TEST_F(TickSchedulerTest, AnEarlyTimerInTheSameSecondOnlyRearms)
{
    nowMs = kDue0910 - 600;
    TickScheduler scheduler = make(false);
    scheduler.start();
    fire(scheduler);
    // A timer that fires 30 ms early lands in the second that already had its record.
    fire(scheduler, -30 - TickScheduler::kMarginMs);
    EXPECT_EQ(looksAt.back() / 1000, kDue0910 / 1000);
    EXPECT_EQ(ticksAt.size(), 1u);
    EXPECT_EQ(delays.back(), 30 + TickScheduler::kMarginMs);
    fire(scheduler);
    EXPECT_EQ(looksAt.back(), kDue0910 + 1000 + TickScheduler::kMarginMs);
    EXPECT_EQ(ticksAt.size(), 1u);
    EXPECT_TRUE(late.empty());
}

TEST_F(TickSchedulerTest, ATickThatRunsIntoTheNextSecondMakesItDueAtOnce)
{
    nowMs = kDue0910 - 600;
    TickScheduler scheduler = make(false);
    scheduler.start();
    tickCostMs = 1100;  // the record itself took longer than a second
    fire(scheduler);
    ASSERT_EQ(ticksAt.size(), 1u);
    EXPECT_EQ(delays.back(), 0);
    tickCostMs = 0;
    fire(scheduler);
    EXPECT_EQ(looksAt.back() / 1000, ticksAt[0] / 1000 + 1);
    EXPECT_TRUE(late.empty());
}

TEST_F(TickSchedulerTest, AClockSetBackStillRecordsTheDueSecondItLandsIn)
{
    nowMs = kDue0910 - 600;
    TickScheduler scheduler = make(false);
    scheduler.start();
    fire(scheduler);
    nowMs -= 5 * kMinuteMs + 1000;  // the next firing lands in 09:05:00
    fire(scheduler);
    EXPECT_EQ(ticksAt, (std::vector<std::int64_t>{kDue0910 + TickScheduler::kMarginMs,
                                                  kDue0905 + TickScheduler::kMarginMs}));
    EXPECT_TRUE(late.empty());
}

TEST_F(TickSchedulerTest, OnTheOneSecondRuleADueSecondSkippedByAStallIsLate)
{
    nowMs = kDue0910 - 300;
    TickScheduler scheduler = make(false);
    scheduler.start();
    fire(scheduler, 2200);  // the thread stood still across 09:10:00
    EXPECT_EQ(late, std::vector<std::string>{"202402030910"});
    EXPECT_TRUE(ticksAt.empty());  // the second it woke in is not due
    fire(scheduler);
    EXPECT_EQ(late.size(), 1u);
}

TEST_F(TickSchedulerTest, OnTheOneSecondRuleEachSlotPassedInAStallIsLate)
{
    nowMs = millisecondsAt({2024, 2, 3, 21, 4, 30});
    TickScheduler scheduler = make(false);
    scheduler.start();
    fire(scheduler, 6 * kMinuteMs + 29'000);  // stopped until 21:11:00.02
    EXPECT_EQ(late, (std::vector<std::string>{"202402032105", "202402032110"}));
    EXPECT_TRUE(ticksAt.empty());
    fire(scheduler);
    EXPECT_EQ(late.size(), 2u);
}

// One alarm a slot.

TEST_F(TickSchedulerTest, WithAnAlarmItWakesOnlyForEachDueSecond)
{
    TickScheduler scheduler = make(true);
    scheduler.start();
    ASSERT_EQ(alarms, std::vector<std::int64_t>{kDue0910 + TickScheduler::kMarginMs});
    for (int i = 0; i < 12; ++i)
        ring(scheduler);
    // Nothing else wakes the program between two due seconds.
    EXPECT_TRUE(delays.empty());
    ASSERT_EQ(ticksAt.size(), 12u);
    for (std::size_t i = 0; i < ticksAt.size(); ++i)
        EXPECT_EQ(ticksAt[i], kDue0910 + 5 * kMinuteMs * static_cast<std::int64_t>(i) +
                                  TickScheduler::kMarginMs);
    EXPECT_TRUE(late.empty());
}

TEST_F(TickSchedulerTest, AnAlarmThatRingsEarlyIsArmedAgainForTheSameSecond)
{
    TickScheduler scheduler = make(true);
    scheduler.start();
    ring(scheduler, -50 - TickScheduler::kMarginMs);
    EXPECT_TRUE(ticksAt.empty());
    EXPECT_EQ(alarms.back(), kDue0910 + TickScheduler::kMarginMs);
    ring(scheduler);
    EXPECT_EQ(ticksAt.size(), 1u);
}

// What happens to the slots ahead when the clocks move between the last look (at 09:09:59.7
// unless `from` says otherwise) and the next firing, and what the alarm is armed for after it.
struct Move {
    const char* name;
    std::int64_t wall, awake, boot;  // how far each clock moved
    int ticks;
    std::vector<std::string> late;
    LocalDateTime nextAlarm;
    std::int64_t from = kDue0910 - 300;
};

class TickSchedulerMoves : public TickSchedulerTest, public testing::WithParamInterface<Move> {};

TEST_P(TickSchedulerMoves, AreToldApart)
{
    const Move& move = GetParam();
    nowMs = move.from;
    TickScheduler scheduler = make(true);
    scheduler.start();
    nowMs += move.wall;
    awakeMs += move.awake;
    bootMs += move.boot;
    scheduler.onTimeout();
    EXPECT_EQ(static_cast<int>(ticksAt.size()), move.ticks);
    EXPECT_EQ(late, move.late);
    EXPECT_EQ(alarms.back(), millisecondsAt(move.nextAlarm) + TickScheduler::kMarginMs);
    // Nothing is recorded twice: a look again in the same second (the system told a change, or
    // the alarm rang twice) and the next one find no slot passed.
    scheduler.clockChanged();
    run(1000);
    scheduler.onTimeout();
    EXPECT_EQ(static_cast<int>(ticksAt.size()), move.ticks);
    EXPECT_EQ(late, move.late);
}

const std::int64_t kMove2104 = millisecondsAt({2024, 2, 3, 21, 4, 30});
const std::int64_t kMove235955 = millisecondsAt({2024, 12, 31, 23, 59, 55});

INSTANTIATE_TEST_SUITE_P(
    Clocks, TickSchedulerMoves,
    testing::Values(
        Move{"OnTimeWithinTheDueSecond", 900, 900, 900, 1, {}, {2024, 2, 3, 9, 15, 0}},
        Move{"StoppedFor2point2s", 2500, 2500, 2500, 0, {"202402030910"}, {2024, 2, 3, 9, 15, 0}},
        // Three due seconds passed: each slot is recorded late, once, under its own key, with
        // what is seen now.
        Move{"HeldUpFor12Minutes",
             12 * kMinuteMs,
             12 * kMinuteMs,
             12 * kMinuteMs,
             0,
             {"202402030910", "202402030915", "202402030920"},
             {2024, 2, 3, 9, 25, 0}},
        // Stopped at 21:04:30, continued at 21:11:00.
        Move{"StoppedFrom2104To2111",
             6 * kMinuteMs + 30'000,
             6 * kMinuteMs + 30'000,
             6 * kMinuteMs + 30'000,
             0,
             {"202402032105", "202402032110"},
             {2024, 2, 3, 21, 15, 0},
             kMove2104},
        // Each slot under the key of its own day: the new year's first slot and the next.
        Move{"StoppedAcrossMidnight",
             6 * kMinuteMs + 5'000,
             6 * kMinuteMs + 5'000,
             6 * kMinuteMs + 5'000,
             0,
             {"202501010000", "202501010005"},
             {2025, 1, 1, 0, 10, 0},
             kMove235955},
        // Continued within 21:10:00: 21:05 late, 21:10 on time, neither twice.
        Move{"StoppedUntilADueSecond",
             5 * kMinuteMs + 30'300,
             5 * kMinuteMs + 30'300,
             5 * kMinuteMs + 30'300,
             1,
             {"202402032105"},
             {2024, 2, 3, 21, 15, 0},
             kMove2104},
        // 37 due seconds passed (09:10 to 12:10); only the last hour's 12 slots are recorded.
        Move{"StoppedFor3Hours",
             3 * kHourMs + kMinuteMs,
             3 * kHourMs + kMinuteMs,
             3 * kHourMs + kMinuteMs,
             0,
             {"202402031115", "202402031120", "202402031125", "202402031130", "202402031135",
              "202402031140", "202402031145", "202402031150", "202402031155", "202402031200",
              "202402031205", "202402031210"},
             {2024, 2, 3, 12, 15, 0}},
        Move{"AsleepFrom2104To2111",
             6 * kMinuteMs + 30'000,
             0,
             6 * kMinuteMs + 30'000,
             0,
             {},
             {2024, 2, 3, 21, 15, 0},
             kMove2104},
        Move{"AsleepAcrossMidnight",
             6 * kMinuteMs + 5'000,
             0,
             6 * kMinuteMs + 5'000,
             0,
             {},
             {2025, 1, 1, 0, 10, 0},
             kMove235955},
        Move{"AsleepForAnHour",
             kHourMs + 2 * kMinuteMs,
             0,
             kHourMs + 2 * kMinuteMs,
             0,
             {},
             {2024, 2, 3, 10, 15, 0}},
        Move{"AsleepThenHeldUp",
             kHourMs + 3000,
             3000,
             kHourMs + 3000,
             0,
             {},
             {2024, 2, 3, 10, 15, 0}},
        Move{"ClockSetForward2h17m30s",
             2 * kHourMs + 17 * kMinuteMs + 30'000,
             100,
             100,
             0,
             {},
             {2024, 2, 3, 11, 30, 0}},
        Move{"ClockSetBackAnHour",
             -kHourMs - 2 * kMinuteMs,
             100,
             100,
             0,
             {},
             {2024, 2, 3, 8, 10, 0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The slots passed in a stall are counted on the wall clock and named as the local time reads
// when it ends: a zone's offset that moved meanwhile adds no slot that never came, and drops none.
TEST(TickSchedulerOffsets, AStallAcrossAChangeOfOffsetNamesEachPassedSlotOnce)
{
    struct Case {
        const char* name;
        std::int64_t offsetBefore, offsetAfter;
        LocalDateTime from;  // local, with the offset before
        std::vector<std::string> late;
    };
    const Case cases[] = {
        // 01:58 + 4 min, the clocks go forward an hour at 02:00: 02:00 wall time is local 03:00.
        {"forward", 0, kHourMs, {2024, 3, 31, 1, 58, 0}, {"202403310300"}},
        // 02:58 + 4 min, the clocks go back an hour at 03:00: local 02:00 once more.
        {"back", kHourMs, 0, {2024, 10, 27, 2, 58, 0}, {"202410270200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t wall = millisecondsAt(c.from) - c.offsetBefore;
        std::int64_t awake = 1'000'000;
        std::int64_t offset = c.offsetBefore;
        std::vector<std::string> late;
        TickScheduler scheduler(
            TickScheduler::Clocks{
                .wallMs = [&] { return wall; },
                .local =
                    [&] {
                        test::FakeClock clock;
                        clock.setMillisecondsSinceEpoch(wall + offset);
                        return clock.now();
                    },
                .awakeMs = [&] { return awake; },
                .bootMs = [&] { return awake; },
            },
            TickScheduler::Timers{.armAfter = [](int) {}, .armAt = [](std::int64_t) {}},
            [&](const LocalDateTime& slot) { late.push_back(keyOf(slot)); });
        scheduler.start();
        wall += 4 * kMinuteMs;
        awake += 4 * kMinuteMs;
        offset = c.offsetAfter;
        scheduler.onTimeout();
        EXPECT_EQ(late, c.late);
    }
}

TEST_F(TickSchedulerTest, WithoutTheMachineClocksNoSlotIsLate)
{
    nowMs = kDue0910 - 300;
    TickScheduler scheduler = make(true, false);
    scheduler.start();
    run(2500);
    scheduler.onTimeout();
    EXPECT_TRUE(late.empty());
    EXPECT_TRUE(ticksAt.empty());
}

TEST_F(TickSchedulerTest, TheFirstDueSecondAfterASleepIsOnTime)
{
    nowMs = kDue0910 - 300;
    TickScheduler scheduler = make(true);
    scheduler.start();
    // Asleep until 10:12:40; the system says so on waking.
    nowMs += kHourMs + 2 * kMinuteMs + 40'000;
    bootMs += kHourMs + 2 * kMinuteMs + 40'000;
    scheduler.clockChanged();
    EXPECT_EQ(alarms.back(), millisecondsAt({2024, 2, 3, 10, 15, 0}) + TickScheduler::kMarginMs);
    ring(scheduler);
    ASSERT_EQ(ticksAt.size(), 1u);
    EXPECT_EQ(ticksAt[0], millisecondsAt({2024, 2, 3, 10, 15, 0}) + TickScheduler::kMarginMs);
    EXPECT_TRUE(late.empty());
}

TEST_F(TickSchedulerTest, AClockMovedUntoldIsFoundWhenTheAlarmRingsAndTheAlarmArmedAgain)
{
    TickScheduler scheduler = make(true);
    scheduler.start();
    // The clock jumps 2 h 17 min 30 s ahead with nothing said; the alarm, armed for 09:10, rings
    // when the time it still had to run has passed, at 11:30:17.
    const std::int64_t armedFor = alarms.back() - nowMs;
    nowMs += 2 * kHourMs + 17 * kMinuteMs + 30'000;
    run(armedFor);
    scheduler.onTimeout();
    EXPECT_EQ(alarms.back(), millisecondsAt({2024, 2, 3, 11, 30, 0}) + TickScheduler::kMarginMs);
    EXPECT_TRUE(ticksAt.empty());
    EXPECT_TRUE(late.empty());
    ring(scheduler);
    ASSERT_EQ(ticksAt.size(), 1u);
    EXPECT_TRUE(delays.empty());
}

TEST_F(TickSchedulerTest, AClockSetBackRecordsItsSlotsAgain)
{
    nowMs = kDue0910 - 300;
    TickScheduler scheduler = make(true);
    scheduler.start();
    ring(scheduler);
    nowMs -= 10 * kMinuteMs;  // back to 09:00:00.02: a due second again
    scheduler.clockChanged();
    EXPECT_EQ(alarms.back(), millisecondsAt({2024, 2, 3, 9, 5, 0}) + TickScheduler::kMarginMs);
    ring(scheduler);
    ring(scheduler);
    ASSERT_EQ(ticksAt.size(), 4u);
    EXPECT_EQ(ticksAt[1], millisecondsAt({2024, 2, 3, 9, 0, 0}) + TickScheduler::kMarginMs);
    EXPECT_EQ(ticksAt[3], kDue0910 + TickScheduler::kMarginMs);
    EXPECT_TRUE(late.empty());
}

TEST_F(TickSchedulerTest, AStaleAlarmThatLandsInADueSecondTicksThere)
{
    // The clock went back an hour with nothing said: the alarm armed for 09:10 rings when the
    // clock reads 08:10, a due second of the new time.
    nowMs = kDue0910 - 300;
    TickScheduler scheduler = make(true);
    scheduler.start();
    const std::int64_t armedFor = alarms.back() - nowMs;  // the alarm's time still to run
    nowMs -= kHourMs;
    run(armedFor);
    scheduler.onTimeout();
    ASSERT_EQ(ticksAt.size(), 1u);
    EXPECT_EQ(ticksAt[0], kDue0910 - kHourMs + TickScheduler::kMarginMs);
}

TEST_F(TickSchedulerTest, AZoneChangeThatMovesTheDueSecondsArmsTheAlarmAgain)
{
    TickScheduler scheduler = make(true);
    scheduler.start();
    ASSERT_EQ(alarms.back(), kDue0910 + TickScheduler::kMarginMs);
    // A zone whose offset is not whole five minutes: local 09:07:13 becomes 09:09:43.
    zoneOffsetMs = 150'000;
    scheduler.clockChanged();
    EXPECT_EQ(alarms.back(), kDue0910 - 150'000 + TickScheduler::kMarginMs);
}

}  // namespace
}  // namespace kuvra

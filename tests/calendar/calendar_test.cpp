/*
 * Checks date formatting, day arithmetic and weekday numbers against known dates. The last two run
 * once per table row, and day arithmetic is compared as formatted text, so it relies on the
 * formatting tested first.
 */
#include <gtest/gtest.h>

#include "calendar/calendar.h"

namespace kuvra {
namespace {

TEST(CalendarFormat, PadsEveryFieldToItsWidth)
{
    // Every field after the year has one digit, so a missing zero shows.
    const LocalDateTime t{2024, 2, 3, 9, 5, 7};
    EXPECT_EQ(formatTimeText(t), "20240203090507");
    EXPECT_EQ(formatDateKey(t), "20240203");
    EXPECT_EQ(formatDateLabel(t), "2024/02/03");
    EXPECT_EQ(formatTimeText({999, 12, 31, 23, 59, 59}), "09991231235959");
}

struct DayStep {
    LocalDateTime from;
    int days;
    // Compared with its time of day, which the rows leave at its default.
    LocalDateTime expected;
};

class AddDays : public ::testing::TestWithParam<DayStep> {};

TEST_P(AddDays, CrossesMonthsYearsAndLeapDays)
{
    const DayStep& step = GetParam();
    const LocalDateTime got = addDays(step.from, step.days);
    EXPECT_EQ(formatTimeText(got), formatTimeText(step.expected));
}

// 2100 is no leap year but 2000 is. From 2024/01/15, 15 + 31 + 30 + 14 days back make 90.
INSTANTIATE_TEST_SUITE_P(
    Calendar, AddDays,
    ::testing::Values(
        DayStep{{2024, 3, 1, 13, 45, 10}, -1, {2024, 2, 29}},  // leap year, time dropped
        DayStep{{2023, 3, 1}, -1, {2023, 2, 28}}, DayStep{{2100, 3, 1}, -1, {2100, 2, 28}},
        DayStep{{2000, 3, 1}, -1, {2000, 2, 29}}, DayStep{{2024, 1, 15}, -90, {2023, 10, 17}},
        DayStep{{2023, 12, 31}, 1, {2024, 1, 1}}, DayStep{{2024, 5, 31}, 0, {2024, 5, 31}},
        DayStep{{1969, 12, 31}, 1, {1970, 1, 1}}, DayStep{{2024, 2, 28}, 366, {2025, 2, 28}}));

struct KnownWeekday {
    LocalDateTime date;
    // 0 is Sunday, 6 Saturday.
    int weekday;
};

class Weekday : public ::testing::TestWithParam<KnownWeekday> {};

TEST_P(Weekday, CountsFromSunday)
{
    EXPECT_EQ(weekday(GetParam().date), GetParam().weekday);
}

// Dates before 1970 guard against negative remainders: 1900/01/01 is day -25567, and (-25567 + 4)
// % 7 gives -6, which must become 1.
INSTANTIATE_TEST_SUITE_P(
    Calendar, Weekday,
    ::testing::Values(KnownWeekday{{1970, 1, 1}, 4}, KnownWeekday{{2024, 2, 3}, 6},
                      KnownWeekday{{2024, 2, 4}, 0}, KnownWeekday{{2024, 2, 5}, 1},
                      KnownWeekday{{2000, 2, 29}, 2}, KnownWeekday{{1969, 12, 28}, 0},
                      KnownWeekday{{1900, 1, 1}, 1}, KnownWeekday{{2026, 12, 18}, 5}));

}  // namespace
}  // namespace kuvra

/*
 * Converts dates to day numbers and back, and prints them as digits. Day arithmetic and weekdays
 * go through daysFromCivil, and addDays returns through civilFromDays, so month lengths and leap
 * years are handled in that pair alone.
 */
#include "calendar/calendar.h"

namespace kuvra {

namespace {

// Writes `value` as `width` zero-padded decimal digits.
void putDigits(std::string& out, int value, int width)
{
    // Room for a `width` of 8 at most; `value` must not be negative.
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
long long daysFromCivil(int year, int month, int day)
{
    // Years are counted from March, which puts the leap day last.
    const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (month + 9) % 12;
    // Days before the month: 0 for March, 155 / 5 = 31 for April.
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 gives era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

LocalDateTime civilFromDays(long long z)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // On the era's last day, 146096, the final term keeps the year at 399 instead of 400.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    LocalDateTime d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
    return d;
}

}  // namespace

std::string formatTimeText(const LocalDateTime& t)
{
    std::string out;
    out.reserve(14);
    putDigits(out, t.year, 4);
    putDigits(out, t.month, 2);
    putDigits(out, t.day, 2);
    putDigits(out, t.hour, 2);
    putDigits(out, t.minute, 2);
    putDigits(out, t.second, 2);
    return out;
}

std::string formatDateKey(const LocalDateTime& t)
{
    std::string out;
    out.reserve(8);
    putDigits(out, t.year, 4);
    putDigits(out, t.month, 2);
    putDigits(out, t.day, 2);
    return out;
}

std::string formatDateLabel(const LocalDateTime& t)
{
    std::string out;
    out.reserve(10);
    putDigits(out, t.year, 4);
    out.push_back('/');
    putDigits(out, t.month, 2);
    out.push_back('/');
    putDigits(out, t.day, 2);
    return out;
}

LocalDateTime addDays(const LocalDateTime& t, int days)
{
    // A day beyond the month's end rolls over, which parseReportDate relies on.
    return civilFromDays(daysFromCivil(t.year, t.month, t.day) + days);
}

std::int64_t daysSinceEpoch(const LocalDateTime& t)
{
    return daysFromCivil(t.year, t.month, t.day);
}

int weekday(const LocalDateTime& t)
{
    // 1970-01-01 was a Thursday (4).
    const long long z = daysFromCivil(t.year, t.month, t.day);
    // Two branches, since % of a negative number is not positive: -5 gives 0 + 6, Saturday.
    return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);
}

}  // namespace kuvra

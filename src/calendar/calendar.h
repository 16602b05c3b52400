#pragma once

// The proleptic Gregorian calendar: local dates and times, their texts and day arithmetic.
// Pure standard C++; what the local time is at an instant is the OS's answer (platform/clock.h).

#include <cstdint>
#include <string>

namespace kuvra {

// A local calendar date and time of day, as the system clock reports it.
struct LocalDateTime {
    int year = 0;
    int month = 0;   // 1..12
    int day = 0;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
};

// "yyyymmddhhmmss": 14 zero-padded digits.
std::string formatTimeText(const LocalDateTime& t);
// "yyyymmdd".
std::string formatDateKey(const LocalDateTime& t);
// "yyyy/mm/dd".
std::string formatDateLabel(const LocalDateTime& t);

// The date `days` calendar days after (negative: before) the date of `t`; time of day is zero.
LocalDateTime addDays(const LocalDateTime& t, int days);
// Calendar days from 1970-01-01 to the date of `t` (negative before it), Gregorian calendar.
std::int64_t daysSinceEpoch(const LocalDateTime& t);
// 0 = Sunday .. 6 = Saturday, Gregorian calendar.
int weekday(const LocalDateTime& t);

}  // namespace kuvra

#pragma once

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

// The local wall clock. Injected everywhere so that tests can move it.
class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time; never fails (the system clock always answers).
    virtual LocalDateTime now() const = 0;
    // The same clock as milliseconds since 1970 (UTC), where the one-second tick finds its
    // second boundaries.
    virtual std::int64_t millisecondsSinceEpoch() const = 0;
};

// The local date and time of the instant `secondsSinceEpoch` (UTC seconds since 1970) in the
// system's time zone, daylight saving time included; a leap second counts as second 59.
// All fields are 0 when the system cannot convert the instant.
LocalDateTime localDateTimeAt(long long secondsSinceEpoch);

// The machine's local clock (localtime of the current system time).
class SystemClock final : public Clock {
public:
    LocalDateTime now() const override;
    std::int64_t millisecondsSinceEpoch() const override;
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

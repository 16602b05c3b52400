#pragma once

#include <cstdint>

#include "calendar/calendar.h"

namespace kuvra {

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

}  // namespace kuvra

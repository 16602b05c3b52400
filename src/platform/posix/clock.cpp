#include <ctime>

#include "platform/clock.h"

namespace kuvra {

LocalDateTime localDateTimeAt(long long secondsSinceEpoch)
{
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&seconds, &local);
    LocalDateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // A leap second (60) still belongs to the minute that it ends.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    return t;
}

LocalDateTime SystemClock::now() const
{
    // The zone is looked up again (the C library reads /etc/localtime anew once it changed), so
    // that a running program follows a change of the time zone as the system's clock does.
    tzset();
    return localDateTimeAt(static_cast<long long>(std::time(nullptr)));
}

}  // namespace kuvra

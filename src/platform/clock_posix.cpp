#include <ctime>

#include "platform/clock.h"

namespace kuvra {

LocalDateTime SystemClock::now() const
{
    const std::time_t seconds = std::time(nullptr);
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

}  // namespace kuvra

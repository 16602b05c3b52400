/*
 * Reads the local time through one Windows call.
 */
#include <windows.h>

#include "platform/clock.h"

namespace kuvra {

LocalDateTime SystemClock::now() const
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    LocalDateTime t;
    // SYSTEMTIME holds the full year and counts months from 1, so neither needs an offset.
    t.year = local.wYear;
    t.month = local.wMonth;
    t.day = local.wDay;
    t.hour = local.wHour;
    t.minute = local.wMinute;
    t.second = local.wSecond;
    return t;
}

}  // namespace kuvra

/*
 * Converts Windows system times into the program's LocalDateTime, either for a given second since
 * 1970 or for the present moment. Both routes end in the same field-by-field copy.
 */
#include <windows.h>

#include "platform/clock.h"

namespace kuvra {
namespace {

LocalDateTime fromSystemTime(const SYSTEMTIME& local)
{
    // The weekday and the milliseconds of the SYSTEMTIME are dropped, so the result is cut down to
    // the whole second.
    LocalDateTime t;
    t.year = local.wYear;
    t.month = local.wMonth;
    t.day = local.wDay;
    t.hour = local.wHour;
    t.minute = local.wMinute;
    t.second = local.wSecond;
    return t;
}

}  // namespace

// Second 0 gives 116444736000000000 ticks, which is 1970-01-01 00:00 UTC before the shift to the
// machine's zone. If either conversion fails, the result is a default LocalDateTime.
LocalDateTime localDateTimeAt(long long secondsSinceEpoch)
{
    // FILETIME counts 100 ns steps from 1601-01-01, 11644473600 s before 1970-01-01.
    const unsigned long long ticks =
        static_cast<unsigned long long>(secondsSinceEpoch + 11644473600LL) * 10000000ULL;
    FILETIME utcFile{};
    utcFile.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFULL);
    utcFile.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    // The zone's rule for that year, daylight saving time included.
    if (!FileTimeToSystemTime(&utcFile, &utc) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return {};
    return fromSystemTime(local);
}

LocalDateTime SystemClock::now() const
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return fromSystemTime(local);
}

}  // namespace kuvra

// The system's clock and screen-saver query, asked through the real Windows API.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/system_screen_saver.h"
#include "recording/sampler.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/windows_helpers.h"

namespace kuvra {
namespace {

// Minutes from `utc` to `local`, both taken as plain calendar times.
long long minutesBetween(const LocalDateTime& utc, const LocalDateTime& local)
{
    using namespace std::chrono;
    const auto minutesOf = [](const LocalDateTime& t) {
        const sys_days day = year(t.year) / month(static_cast<unsigned>(t.month)) /
                             std::chrono::day(static_cast<unsigned>(t.day));
        return duration_cast<minutes>(day.time_since_epoch()).count() + t.hour * 60 + t.minute;
    };
    return minutesOf(local) - minutesOf(utc);
}

LocalDateTime utcNow()
{
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    return {utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond};
}

// The offset the clock must show: the one the test command sets with the zone
// (KUVRA_EXPECT_UTC_OFFSET_MINUTES), else the system zone's own.
long long expectedOffsetMinutes()
{
    if (const char* given = std::getenv("KUVRA_EXPECT_UTC_OFFSET_MINUTES"))
        return std::atoll(given);
    TIME_ZONE_INFORMATION zone{};
    const DWORD which = GetTimeZoneInformation(&zone);
    long bias = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT)
        bias += zone.DaylightBias;
    else if (which == TIME_ZONE_ID_STANDARD)
        bias += zone.StandardBias;
    return -bias;
}

TEST(WindowsClock, IsLocalTimeOfTheSystemsZone)
{
    const long long expected = expectedOffsetMinutes();
    // Read UTC on both sides, so that a minute turning over in between is seen and retried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const LocalDateTime before = utcNow();
        const LocalDateTime local = SystemClock().now();
        const LocalDateTime after = utcNow();
        if (before.minute != after.minute)
            continue;
        EXPECT_EQ(minutesBetween(before, local), expected)
            << "UTC " << formatTimeText(before) << ", local " << formatTimeText(local);
        return;
    }
    FAIL() << "the minute turned over three times in a row";
}

TEST(WindowsScreenSaver, AnswersZeroWhenNoScreenSaverRunsAndTheRecordSaysSo)
{
    const auto screenSaver = makeSystemScreenSaver();
    EXPECT_EQ(screenSaver->running(), 0);

    test::TempDir dir;
    test::FakeClock clock({2024, 2, 3, 9, 5, 0});
    Sampler sampler(clock, *screenSaver, nativeFileSystem(), dir.file("Kuvra.log"));
    sampler.tick();
    EXPECT_EQ(test::readFile(dir.file("Kuvra.log")), "2024020309050\r\n");
}

}  // namespace
}  // namespace kuvra

// The system's clock and screen-saver query, asked through the real Windows API.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/system_screen_saver.h"
#include "platform/windows/screen_saver.h"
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

// The notifications Windows sends to the query's window, built as the system builds them.
void sendDisplayState(HWND window, const GUID& setting, DWORD state)
{
    alignas(POWERBROADCAST_SETTING) unsigned char
        record[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)]{};
    auto* broadcast = reinterpret_cast<POWERBROADCAST_SETTING*>(record);
    broadcast->PowerSetting = setting;
    broadcast->DataLength = sizeof state;
    CopyMemory(broadcast->Data, &state, sizeof state);
    SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                 reinterpret_cast<LPARAM>(record));
}

constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
// Another power setting (GUID_ACDC_POWER_SOURCE): it says nothing about the display.
constexpr GUID kPowerSource = {
    0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};

enum class Event {
    DisplayOff,
    DisplayOn,
    DisplayDimmed,
    PowerSourceZero,
    Lock,
    Unlock
};

void deliver(HWND window, Event event)
{
    switch (event) {
    case Event::DisplayOff:
        sendDisplayState(window, kConsoleDisplayState, 0);
        break;
    case Event::DisplayOn:
        sendDisplayState(window, kConsoleDisplayState, 1);
        break;
    case Event::DisplayDimmed:
        sendDisplayState(window, kConsoleDisplayState, 2);
        break;
    case Event::PowerSourceZero:
        sendDisplayState(window, kPowerSource, 0);
        break;
    case Event::Lock:
        SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
        break;
    case Event::Unlock:
        SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
        break;
    }
}

TEST(WindowsScreenSaver, ALockedSessionOrADisplayTurnedOffCountsAsUnused)
{
    // Where the system answers the lock state when asked, that answer wins over the last
    // notification; elsewhere (wine) the notification decides.
    const int asked = WindowsScreenSaver::sessionLockedAsked();
    const int lockedByNotice = asked < 0 ? 1 : asked;
    const int unlocked = asked < 0 ? 0 : asked;
    struct Case {
        const char* name;
        std::vector<Event> events;
        int expected;
    };
    const Case cases[] = {
        {"display off", {Event::DisplayOff}, 1},
        {"display off, then on", {Event::DisplayOff, Event::DisplayOn}, unlocked},
        {"display dimmed", {Event::DisplayDimmed}, unlocked},
        {"another power setting at 0", {Event::PowerSourceZero}, unlocked},
        {"session locked", {Event::Lock}, lockedByNotice},
        {"session locked, then unlocked", {Event::Lock, Event::Unlock}, unlocked},
        {"locked, display off, unlocked", {Event::Lock, Event::DisplayOff, Event::Unlock}, 1},
    };
    for (const Case& c : cases) {
        WindowsScreenSaver query;
        ASSERT_NE(query.notificationWindow(), nullptr) << c.name;
        // What the system sent at registration is replaced by a known start.
        deliver(query.notificationWindow(), Event::DisplayOn);
        deliver(query.notificationWindow(), Event::Unlock);
        for (const Event event : c.events)
            deliver(query.notificationWindow(), event);
        EXPECT_EQ(query.running(), c.expected) << c.name;
    }
}

TEST(WindowsScreenSaver, RecordsOneWhileTheDisplayIsOff)
{
    WindowsScreenSaver query;
    ASSERT_NE(query.notificationWindow(), nullptr);
    deliver(query.notificationWindow(), Event::DisplayOff);
    test::TempDir dir;
    test::FakeClock clock({2024, 2, 3, 9, 10, 0});
    Sampler sampler(query, nativeFileSystem(), dir.file("Kuvra.log"));
    sampler.record(clock.now());
    EXPECT_EQ(test::readFile(dir.file("Kuvra.log")), "2024020309101\r\n");
}

// What this system answers to each source, for the notes on what was seen where.
TEST(WindowsScreenSaver, ReportsWhatTheSystemAnswers)
{
    WindowsScreenSaver query;
    MSG message;
    // The registration's own notifications, if the system sends any, arrive through the queue.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    const int saver = WindowsScreenSaver::screenSaverRunning();
    const int locked = WindowsScreenSaver::sessionLockedAsked();
    RecordProperty("screen_saver_running", saver);
    RecordProperty("session_locked_asked", locked);
    RecordProperty("display_notification_seen", query.displayNotificationSeen() ? 1 : 0);
    std::printf("screen saver running: %d; session locked (asked): %d; session notifications "
                "registered: %s; display notifications registered: %s, state sent at "
                "registration: %s\n",
                saver, locked, query.sessionNotificationsRegistered() ? "yes" : "no",
                query.displayNotificationsRegistered() ? "yes" : "no",
                query.displayNotificationSeen() ? "yes" : "no");
    EXPECT_NE(saver, -1) << "SPI_GETSCREENSAVERRUNNING failed";
}

TEST(WindowsScreenSaver, AnswersZeroWhenNoScreenSaverRunsAndTheRecordSaysSo)
{
    const auto screenSaver = makeSystemScreenSaver();
    EXPECT_EQ(screenSaver->running(), 0);

    test::TempDir dir;
    test::FakeClock clock({2024, 2, 3, 9, 5, 0});
    Sampler sampler(*screenSaver, nativeFileSystem(), dir.file("Kuvra.log"));
    sampler.record(clock.now());
    EXPECT_EQ(test::readFile(dir.file("Kuvra.log")), "2024020309050\r\n");
}

}  // namespace
}  // namespace kuvra

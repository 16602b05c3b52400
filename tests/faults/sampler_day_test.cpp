// A simulated day of the tick with a jittery event loop, on the one-second timer and on the one
// alarm a slot: every due second gets its record, so the log gets its 288 records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "app/recorder.h"
#include "fault_support.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace kuvra::faults {
namespace {

using test::FakeClock;
using test::readFile;
using test::TempDir;

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
const LocalDateTime kDay{2024, 2, 3, 0, 0, 0};

// Local time `ms` milliseconds after the start of kDay (negative: before it).
LocalDateTime localAt(std::int64_t ms)
{
    const std::int64_t days = ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
    const std::int64_t inDay = (ms - days * kDayMs) / 1000;
    LocalDateTime t = addDays(kDay, static_cast<int>(days));
    t.hour = static_cast<int>(inDay / 3600);
    t.minute = static_cast<int>(inDay / 60 % 60);
    t.second = static_cast<int>(inDay % 60);
    return t;
}

struct Jitter {
    const char* name;
    // How late (negative: early) the timer fires, in ms, for its nth firing.
    std::function<int(std::mt19937&, long)> lateness;
};

// The day as the log must hold it afterwards: a record made in every due second, and its 288
// records.
struct DayOutcome {
    int missed = 0;
    std::string expected;
    std::string after;
};

DayOutcome checkTheDay(const std::set<std::int64_t>& recordedSeconds, const std::string& log)
{
    DayOutcome day;
    for (std::int64_t second = 0; second < kDayMs / 1000; second += 300) {
        if (recordedSeconds.count(second) == 0)
            ++day.missed;
        day.expected += formatTimeText(localAt(second * 1000)).substr(0, 12) + "0\r\n";
    }
    EXPECT_EQ(day.missed, 0);
    day.after = readFile(log);
    EXPECT_EQ(lineCount(day.after), 288);
    EXPECT_EQ(day.after, day.expected);
    return day;
}

// Each record asks the screen saver once: the seconds of the simulated wall clock it was asked
// in are the seconds a record was made in.
class SecondsOfTheRecords final : public ScreenSaver {
public:
    explicit SecondsOfTheRecords(const std::int64_t& wallMs) : wallMs_(wallMs) {}
    std::int32_t running() override
    {
        seconds.insert(wallMs_ >= 0 ? wallMs_ / 1000 : -1);
        return 0;
    }
    std::set<std::int64_t> seconds;

private:
    const std::int64_t& wallMs_;
};

class SamplerDay : public ::testing::TestWithParam<Jitter> {};

// The event loop of the window, simulated: the recorder arms a single-shot timer, which fires
// `lateness` after the time asked for; each firing looks at the clock and records a due second.
TEST_P(SamplerDay, NoDueSecondIsMissed)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    FakeClock clock(localAt(0));
    std::mt19937 random(2024);

    std::int64_t wallMs = -1500;  // from just before midnight to just before the next one
    const std::int64_t endMs = kDayMs - 1;
    const std::int64_t dayStartMs = test::millisecondsAt(kDay);
    std::int64_t fireAt = 0;
    long firings = 0;
    std::set<std::int64_t> lookedSeconds;
    SecondsOfTheRecords screenSaver(wallMs);
    Recorder recorder(clock, screenSaver, nativeFileSystem(),
                      Recorder::Hooks{
                          .armTimer =
                              [&](int delayMs) {
                                  fireAt = wallMs + delayMs + GetParam().lateness(random, firings);
                              },
                      });
    recorder.openFolder(dir.path());
    clock.setMillisecondsSinceEpoch(dayStartMs + wallMs);
    recorder.startTicking();
    while (fireAt <= endMs) {
        wallMs = std::max(wallMs, fireAt);
        clock.setMillisecondsSinceEpoch(dayStartMs + wallMs);
        ++firings;
        lookedSeconds.insert(wallMs >= 0 ? wallMs / 1000 : -1);
        recorder.timerFired();
    }

    const auto [missed, expected, after] = checkTheDay(screenSaver.seconds, log);
    const long silentSeconds =
        kDayMs / 1000 -
        static_cast<long>(std::distance(lookedSeconds.lower_bound(0), lookedSeconds.end()));
    std::printf("[faults] simulated day, %s: %ld firings, %d due seconds missed, %ld seconds "
                "without a look\n",
                GetParam().name, firings, missed, silentSeconds);
    account(std::string("sampler over a simulated day, ") + GetParam().name, 1, 288,
            missingLines(expected, after));
}

// The machine's clocks of a program that runs all day: awake all along.
class AwakeAllDay final : public MachineClocks {
public:
    explicit AwakeAllDay(const std::int64_t& wallMs) : wallMs_(wallMs) {}
    std::int64_t awakeMs() const override { return wallMs_; }
    std::int64_t sinceBootMs() const override { return wallMs_; }

private:
    const std::int64_t& wallMs_;
};

// With an alarm: the recorder arms it for each due second and nothing else; it fires late by the
// jitter. A single-shot timer, were one armed, would fire too, whichever is due first.
TEST_P(SamplerDay, NoDueSecondIsMissedWithAnAlarm)
{
    TempDir dir;
    const std::string log = dir.file("Kuvra.log");
    FakeClock clock(localAt(0));
    std::mt19937 random(2024);

    std::int64_t wallMs = -1500;
    const std::int64_t endMs = kDayMs - 1;
    const std::int64_t dayStartMs = test::millisecondsAt(kDay);
    const AwakeAllDay machine(wallMs);
    constexpr std::int64_t kUnarmed = std::numeric_limits<std::int64_t>::max();
    std::int64_t checkAt = kUnarmed;
    std::int64_t alarmAt = 0;
    long firings = 0;
    SecondsOfTheRecords screenSaver(wallMs);
    Recorder recorder(clock, screenSaver, nativeFileSystem(),
                      Recorder::Hooks{
                          .armTimer =
                              [&](int delayMs) {
                                  checkAt = wallMs + delayMs + GetParam().lateness(random, firings);
                              },
                          .armAlarm =
                              [&](std::int64_t atMs) {
                                  alarmAt =
                                      atMs - dayStartMs + GetParam().lateness(random, firings);
                              },
                          .machineClocks = &machine,
                      });
    recorder.openFolder(dir.path());
    clock.setMillisecondsSinceEpoch(dayStartMs + wallMs);
    recorder.startTicking();
    while (std::min(checkAt, alarmAt) <= endMs) {
        wallMs = std::max(wallMs, std::min(checkAt, alarmAt));
        if (checkAt <= alarmAt)
            checkAt = kUnarmed;
        clock.setMillisecondsSinceEpoch(dayStartMs + wallMs);
        ++firings;
        recorder.timerFired();
    }

    const auto [missed, expected, after] = checkTheDay(screenSaver.seconds, log);
    std::printf("[faults] simulated day with an alarm, %s: %ld firings, %d due seconds missed\n",
                GetParam().name, firings, missed);
    account(std::string("sampler with an alarm over a simulated day, ") + GetParam().name, 1, 288,
            missingLines(expected, after));
}

INSTANTIATE_TEST_SUITE_P(
    JitteryLoop, SamplerDay,
    ::testing::Values(
        Jitter{"LateUpTo900ms", [](std::mt19937& r, long) { return static_cast<int>(r() % 901); }},
        Jitter{"Always900msLate", [](std::mt19937&, long) { return 900; }},
        Jitter{"AlternatelyOnTimeAnd900msLate",
               [](std::mt19937&, long n) { return n % 2 ? 900 : 0; }},
        Jitter{"EarlyBy15msToLateBy900ms",
               [](std::mt19937& r, long) { return static_cast<int>(r() % 916) - 15; }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kuvra::faults

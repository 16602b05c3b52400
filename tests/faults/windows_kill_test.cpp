// kuvra-refresh.exe ended by TerminateProcess at random moments: the log is always the old one or
// the new one, and a temporary copy left behind goes with the next refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fault_support.h"
#include "platform/clock.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"
#include "support/windows_helpers.h"

namespace kuvra::faults {
namespace {

using Clock = std::chrono::steady_clock;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The tool's own clock decides which days it keeps; the test reads the same system clock.
LocalDateTime today()
{
    const LocalDateTime now = SystemClock().now();
    return {now.year, now.month, now.day};
}

// Starts kuvra-refresh.exe on `folder` in this console, its output going nowhere. (A console of
// its own would stay behind, under wine, when the tool is ended.)
HANDLE startRefresh(const std::string& folder)
{
    static const HANDLE nowhere = [] {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        return CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
    }();
    std::wstring line = L"\"" + test::wideFromUtf8(KUVRA_REFRESH_TOOL) + L"\" \"" +
                        test::wideFromUtf8(folder) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere;
    startup.hStdOutput = nowhere;
    startup.hStdError = nowhere;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Runs one refresh to its end; returns how long it took.
Clock::duration runToEnd(const std::string& folder)
{
    const auto start = Clock::now();
    const HANDLE process = startRefresh(folder);
    DWORD code = 1;
    if (process == nullptr || WaitForSingleObject(process, 120000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process, &code) || code != 0)
        ADD_FAILURE() << "kuvra-refresh.exe did not run to its end";
    if (process != nullptr)
        CloseHandle(process);
    return Clock::now() - start;
}

TEST(TerminateDuringRefresh, TheLogIsAlwaysTheOldOrTheNewOne)
{
    // Each start of a program under an emulator is slow: a few kills, their outcomes reported.
    constexpr int kKills = 40;
    TempDir app;
    const std::string log = app.file("Kuvra.log");
    const LocalDateTime day = today();

    std::vector<Record> records = fullDays(day, 91, 5);
    std::mt19937 random(17);
    for (int i = 0; i < 3000; ++i)
        records.push_back({records[random() % 26208].key, static_cast<char>('0' + random() % 2)});
    const std::string oldLog = logText(records) + "garbage\r\n";
    const std::string newLog = compacted(records, day);

    std::vector<Clock::duration> durations;
    for (int i = 0; i < 3; ++i) {
        writeFile(log, oldLog);
        durations.push_back(runToEnd(app.path()));
    }
    if (today().day != day.day)
        GTEST_FAIL() << "the day changed during the test; run it again";
    ASSERT_EQ(readFile(log), newLog);
    std::sort(durations.begin(), durations.end());
    const long long span =
        std::chrono::duration_cast<std::chrono::milliseconds>(durations[1]).count() * 6 / 5;

    KillTally tally;
    int finishedFirst = 0;
    std::uniform_int_distribution<long long> delay(0, std::max<long long>(span, 100));
    while (tally.kills < kKills) {
        if (tally.kills % 2 == 0)
            writeFile(log, oldLog);
        const std::string before = readFile(log);
        const HANDLE process = startRefresh(app.path());
        ASSERT_NE(process, nullptr);
        Sleep(static_cast<DWORD>(delay(random)));
        const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        TerminateProcess(process, 137);
        ASSERT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
        CloseHandle(process);
        if (ended)
            ++finishedFirst;

        tally.judge(log, before, oldLog, newLog);
    }
    EXPECT_EQ(tally.problems, std::vector<std::string>{});

    // A temporary copy left by a kill (planted if none was) goes with the next refresh.
    if (test::temporariesOf(log).empty())
        writeFile(test::leftoverTemporaryOf(log), newLog.substr(0, 1000));
    runToEnd(app.path());
    EXPECT_EQ(test::temporariesOf(log), std::vector<std::string>{});
    EXPECT_EQ(readFile(log), newLog);

    std::printf("[faults] TerminateProcess: %d kills (%d old log, %d new log, %d finished first, "
                "%d left a temporary), refresh %lld ms\n",
                tally.kills, tally.endedOld, tally.endedNew, finishedFirst, tally.temporaryLeft,
                span * 5 / 6);
    account("TerminateProcess during refresh", tally.kills, tally.checked, tally.lost);
}

}  // namespace
}  // namespace kuvra::faults

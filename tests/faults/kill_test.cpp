// kill -9 at random moments of kuvra-refresh: the log is always the old one or the new one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "fault_support.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"

extern char** environ;

namespace kuvra::faults {
namespace {

using Clock = std::chrono::steady_clock;
using test::exists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The tool's clock stands at this local time (libfaketime), so that a run across midnight sees
// one day throughout.
const LocalDateTime kToday{2026, 3, 2, 9, 1, 0};

// The environment of the tool: ours, with its clock fixed at kToday.
std::vector<std::string> fixedClockEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("FAKETIME", 0) != 0)
            variables.push_back(text);
    }
    variables.push_back(std::string("LD_PRELOAD=") + KUVRA_FAKETIME_LIB);
    variables.push_back("FAKETIME=@2026-03-02 09:01:00");
    variables.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    return variables;
}

// Starts kuvra-refresh on `folder` with its output thrown away.
pid_t startRefresh(const std::string& folder)
{
    static std::vector<std::string> variables = fixedClockEnvironment();
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string tool = KUVRA_REFRESH_TOOL;
    std::string dir = folder;
    char* argv[] = {tool.data(), dir.data(), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// libfaketime keeps a shared memory object and a semaphore named after each process's pid and
// takes them away when the process ends; one killed leaves both, and a later process given the
// same pid fails to make its own (and says so on standard error). Taken away here for the killed.
void forgetFakedClock(pid_t pid)
{
    const std::string id = std::to_string(pid);
    ::shm_unlink(("/faketime_shm_" + id).c_str());
    ::sem_unlink(("/faketime_sem_" + id).c_str());
}

// Runs one refresh to its end; returns how long it took.
Clock::duration runToEnd(const std::string& folder)
{
    const auto start = Clock::now();
    const pid_t pid = startRefresh(folder);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "kuvra-refresh did not run to its end";
    return Clock::now() - start;
}

TEST(KillDuringRefresh, TheLogIsAlwaysTheOldOrTheNewOne)
{
    // Up to this many kills, within a time budget; the counts are reported, not required, as
    // a loaded machine gets fewer in.
    constexpr int kKills = 300;
    constexpr auto kTimeBudget = std::chrono::seconds(40);
    TempDir app;
    const std::string log = app.file("Kuvra.log");
    const LocalDateTime today = kToday;

    // Before: every slot of the 91 days, 3,000 later records of slots seen before, older records
    // and a few lines that are not records.
    std::vector<Record> records = fullDays(today, 91, 7);
    std::mt19937 random(11);
    for (int i = 0; i < 3000; ++i)
        records.push_back({records[random() % 26208].key, static_cast<char>('0' + random() % 2)});
    std::vector<Record> older = fullDays(addDays(today, -91), 7, 3);
    records.insert(records.begin(), older.begin(), older.end());
    const std::string oldLog =
        logText(records) + "garbage\r\n" + formatDateKey(today) + "12341\r\n";
    const std::string newLog = compacted(records, today);

    // How long an undisturbed refresh takes, so that the kills fall all over it.
    std::vector<Clock::duration> durations;
    for (int i = 0; i < 3; ++i) {
        writeFile(log, oldLog);
        durations.push_back(runToEnd(app.path()));
        ASSERT_EQ(readFile(log), newLog);
    }
    std::sort(durations.begin(), durations.end());
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(durations[1]).count() * 6 / 5;

    KillTally tally;
    int finishedFirst = 0;
    const auto deadline = Clock::now() + kTimeBudget;
    std::uniform_int_distribution<long> delay(0, std::max<long>(span, 1000));
    while (tally.kills < kKills && Clock::now() < deadline) {
        // Half the runs start from the old log, the others from whatever the last kill left.
        if (tally.kills % 2 == 0)
            writeFile(log, oldLog);
        const std::string before = readFile(log);
        const pid_t pid = startRefresh(app.path());
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        forgetFakedClock(pid);
        if (WIFEXITED(status))
            ++finishedFirst;

        tally.judge(log, before, oldLog, newLog);
    }
    EXPECT_EQ(tally.problems, std::vector<std::string>{});
    ASSERT_GT(tally.kills, 0);

    // A temporary copy left by a kill (planted if none was) goes with the next refresh.
    if (test::temporariesOf(log).empty())
        writeFile(test::leftoverTemporaryOf(log), newLog.substr(0, 1000));
    runToEnd(app.path());
    EXPECT_EQ(test::temporariesOf(log), std::vector<std::string>{});
    EXPECT_EQ(readFile(log), newLog);

    std::printf(
        "[faults] kill -9: %d kills (%d old log, %d new log, %d finished first, %d left a .tmp), "
        "refresh %lld us\n",
        tally.kills, tally.endedOld, tally.endedNew, finishedFirst, tally.temporaryLeft,
        static_cast<long long>(span * 5 / 6));
    account("kill -9 during refresh", tally.kills, tally.checked, tally.lost);
}

}  // namespace
}  // namespace kuvra::faults

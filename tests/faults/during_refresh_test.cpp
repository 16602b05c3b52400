// Events that come in the yields of a refresh: due samples of a refresh that takes half an hour,
// a second refresh request, and the program closing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/recorder.h"
#include "fault_support.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace kuvra::faults {
namespace {

using Status = RefreshResult::Status;
using test::FakeClock;
using test::FakeScreenSaver;
using test::readFile;
using test::TempDir;
using test::writeFile;

const LocalDateTime kStart{2024, 2, 3, 14, 0, 0};

// The program's recorder on a clock that moves: every yield lets `stepMs` pass, and the
// one-second timer fires in every second that passes, inside the yield.
class SlowRefresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder.openFolder(dir.path());
        // Every slot up to now: the 90 days before today and today until 13:55.
        for (const Record& r : fullDays(kStart, 91, 21))
            if (r.key < formatDateKey(kStart) + "1400")
                records.push_back(r);
        writeFile(paths.log, logText(records));
    }

    LocalDateTime at(std::int64_t ms) const
    {
        const std::int64_t seconds = ms / 1000;
        LocalDateTime t = kStart;
        t.second = static_cast<int>(seconds % 60);
        t.minute = static_cast<int>(seconds / 60 % 60);
        t.hour = kStart.hour + static_cast<int>(seconds / 3600);
        return t;
    }

    void yield()
    {
        ++yields;
        const std::int64_t before = nowMs / 1000;
        nowMs += stepMs;
        for (std::int64_t second = before + 1; second <= nowMs / 1000; ++second) {
            clock.set(at(second * 1000));
            screenSaver.answer = static_cast<int>(second / 300 % 2);
            recorder.timerFired();
            const LocalDateTime t = at(second * 1000);
            if (t.second == 0 && t.minute % 5 == 0)
                taken.push_back(formatTimeText(t).substr(0, 12) +
                                std::to_string(screenSaver.answer) + "\r\n");
        }
        clock.set(at(nowMs));
        if (onYield)
            onYield(yields);
    }

    TempDir dir;
    RefreshPaths paths = appFilePaths(dir.path());
    std::vector<Record> records;
    std::int64_t nowMs = 0;
    std::int64_t stepMs = 70;  // 26,208 yields: a walk of 30.6 minutes
    FakeClock clock{kStart};
    FakeScreenSaver screenSaver;
    std::vector<std::string> taken;  // every sample's record, in the order taken
    int yields = 0;
    std::function<void(int)> onYield;
    Recorder recorder{clock, screenSaver, nativeFileSystem(),
                      Recorder::Hooks{.refresh = {.runEvents = [this] { yield(); }}}};
};

std::string joined(const std::vector<std::string>& lines, std::size_t from = 0,
                   std::size_t to = SIZE_MAX)
{
    std::string text;
    for (std::size_t i = from; i < lines.size() && i < to; ++i)
        text += lines[i];
    return text;
}

TEST_F(SlowRefresh, SamplesDueDuringTheWalkAreAppendedInOrderAfterTheReplacement)
{
    ASSERT_EQ(recorder.refresh().status, Status::Done);
    EXPECT_EQ(taken.size(), 6u);  // 14:05 .. 14:30
    const std::string expected = compacted(records, kStart) + joined(taken);
    const std::string after = readFile(paths.log);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(wholeRecordsProblem(after), "");
    EXPECT_EQ(recorder.waitingRecords(), 0u);
    account("samples due during a refresh of 30 minutes", 1, lineCount(expected),
            missingLines(expected, after));
}

TEST_F(SlowRefresh, ARequestDuringTheRefreshRunsOnceMoreAndKeepsEverySample)
{
    std::vector<Status> inner;
    std::size_t takenInFirstRun = 0;
    onYield = [&](int n) {
        if (n == 1000 || n == 20000)
            inner.push_back(recorder.refresh().status);
        if (n == 26208)
            takenInFirstRun = taken.size();
    };
    ASSERT_EQ(recorder.refresh().status, Status::Done);
    EXPECT_EQ(inner, (std::vector<Status>{Status::Queued, Status::Queued}));
    // Each run: six reads of the 384 KiB log of 91 days (64 KiB each), then every slot.
    EXPECT_EQ(yields, 2 * (6 + 26208));
    ASSERT_EQ(taken.size(), 12u);  // 14:05 .. 15:00 over two walks
    // The second run read the first run's samples from the log and compacted them in.
    std::vector<Record> seen = records;
    for (std::size_t i = 0; i < takenInFirstRun; ++i)
        seen.push_back({taken[i].substr(0, 12), taken[i][12]});
    const std::string expected = compacted(seen, kStart) + joined(taken, takenInFirstRun);
    const std::string after = readFile(paths.log);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(wholeRecordsProblem(after), "");
    account("a refresh requested during a refresh", 2, lineCount(expected),
            missingLines(expected, after));
}

TEST_F(SlowRefresh, ClosingDuringTheRefreshKeepsTheLogAndEverySample)
{
    const std::string before = readFile(paths.log);
    onYield = [&](int n) {
        if (n == 13000)
            recorder.cancelRefresh();  // the exit question answered Yes
    };
    ASSERT_EQ(recorder.refresh().status, Status::Cancelled);
    EXPECT_EQ(yields, 13000);
    recorder.finish();            // the last try at the program's end
    ASSERT_EQ(taken.size(), 3u);  // 14:05 .. 14:15
    const std::string expected = before + joined(taken);
    const std::string after = readFile(paths.log);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(recorder.waitingRecords(), 0u);
    account("closing during a refresh", 1, lineCount(expected), missingLines(expected, after));
}

}  // namespace
}  // namespace kuvra::faults

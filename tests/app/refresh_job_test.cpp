// One refresh job from start to end: the log compacted and replaced, the chart shown, requests
// during a run, cancels at the yield points with the samples it held, and the yield rule on a
// moved clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/refresh_job.h"
#include "recording/sampler.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/page_lines.h"
#include "support/temp_dir.h"
#include "support/temporaries.h"

namespace kuvra {
namespace {

using Status = RefreshResult::Status;
using test::exists;
using test::FakeClock;
using test::FaultyFileSystem;
using test::FileOp;
using test::readFile;
using test::TempDir;
using test::writeFile;

const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};

class RefreshTest : public ::testing::Test {
protected:
    RefreshJob::Hooks hooks()
    {
        return {
            .runEvents =
                [this] {
                    ++yields;
                    if (onYield)
                        onYield(yields);
                },
            .show = [this](const PageAddress& page) { shown.push_back(page); },
            .ended = [this](const RefreshResult& r) { ended.push_back(r); },
        };
    }
    // Each round opens the log once (again only when the clock leaves the loaded days).
    int started() const { return files.count(FileOp::Open); }

    TempDir dir;
    RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
    FakeClock clock{kToday};
    FaultyFileSystem files{nativeFileSystem()};
    int yields = 0;
    std::function<void(int)> onYield;
    std::vector<PageAddress> shown;
    std::vector<RefreshResult> ended;
    RefreshJob refresh{clock, files, paths, nullptr, hooks()};
};

TEST_F(RefreshTest, CompactsTheLogToTheSwapAndShowsTheLatestRow)
{
    const std::string log =
        "2024020310001\r\n2023110423550\r\n2024020309551\r\ngarbage\r\n2024020309552\r\n"
        "2024020309350\r\n2024020309351\r\n2024020400001\r\n2023110500000\r\n2024020309361";
    writeFile(paths.log, log);
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_TRUE(result.logReplaced);
    EXPECT_EQ(result.error, "");
    // Tomorrow's record (a clock set back) is kept after the days shown, not charted.
    EXPECT_EQ(readFile(paths.log),
              "2023110500000\r\n2024020309351\r\n2024020310001\r\n2024020400001\r\n");
    EXPECT_EQ(readFile(paths.swap), readFile(paths.log));
    // 09:55 holds "2": an empty cell in its place.
    EXPECT_EQ(test::pageLines(readFile(paths.chart)).size(), 26483u);
    // The chart's last day goes with the page: the pane draws the swap file's slots for it.
    EXPECT_EQ(shown, (std::vector<PageAddress>{{paths.chart, "latest", "20240203"}}));
    EXPECT_EQ(yields, 1 + 26208);  // after the one read of the short log, and after every slot
    EXPECT_EQ(started(), 1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(test::temporariesOf(paths.log), std::vector<std::string>{});
    // Three lines were not records ("garbage", a state "2", the minute 36): the log as it was
    // is kept beside it, and the result says so.
    EXPECT_EQ(result.linesSetAside, 3u);
    EXPECT_EQ(result.setAsideIn, paths.log + ".bak");
    EXPECT_EQ(readFile(paths.log + ".bak"), log);
    EXPECT_EQ(setAsideNotice(result), "3 lines that were not records left the log; the log as it "
                                      "was before is kept in " +
                                          paths.log + ".bak");
}

// Each refresh that sets lines aside keeps the log as it was under the backup's name; the ones
// kept before move one number up, and only the five latest stay.
TEST_F(RefreshTest, SetAsideTwiceKeepsBothAndOnlyTheFiveLatest)
{
    std::vector<std::string> logs;
    for (int run = 0; run < 7; ++run) {
        SCOPED_TRACE(run);
        logs.push_back("2024020310001\r\ndamaged " + std::to_string(run) + "\r\n");
        writeFile(paths.log, logs.back());
        const RefreshResult result = refresh.run();
        ASSERT_EQ(result.status, Status::Done) << result.error;
        EXPECT_EQ(result.setAsideIn, paths.log + ".bak");
        // Newest first: the log of this run, then those of the runs before it, four at most.
        const std::size_t earlier = std::min<std::size_t>(static_cast<std::size_t>(run), 4);
        EXPECT_EQ(readFile(paths.log + ".bak"), logs[static_cast<std::size_t>(run)]);
        ASSERT_EQ(result.earlierSetAside.size(), earlier);
        for (std::size_t number = 1; number <= earlier; ++number) {
            const std::string name = dir.file("Kuvra.log." + std::to_string(number) + ".bak");
            EXPECT_EQ(result.earlierSetAside[number - 1], name);
            EXPECT_EQ(readFile(name), logs[static_cast<std::size_t>(run) - number]);
        }
        EXPECT_FALSE(exists(dir.file("Kuvra.log." + std::to_string(earlier + 1) + ".bak")));
        EXPECT_EQ(readFile(paths.log), "2024020310001\r\n");
    }
    EXPECT_EQ(setAsideNotice(refresh.run()), "");  // nothing left to set aside: nothing moves
    writeFile(paths.log, "junk\r\n");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(setAsideNotice(result),
              "1 line that was not a record left the log; the log as it was before is kept in " +
                  paths.log + ".bak; the 4 kept before are now " + dir.file("Kuvra.log.1.bak") +
                  " to " + dir.file("Kuvra.log.4.bak") + " (the 5 latest are kept)");
    EXPECT_EQ(readFile(dir.file("Kuvra.log.1.bak")), logs[6]);
    EXPECT_FALSE(exists(dir.file("Kuvra.log.5.bak")));
    EXPECT_EQ(test::temporariesOf(paths.log + ".bak"), std::vector<std::string>{});
}

TEST_F(RefreshTest, TheSecondSetAsideSaysWhereTheFirstWent)
{
    writeFile(paths.log + ".bak", "the first\r\n");
    writeFile(paths.log, "the second\r\n");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(setAsideNotice(result),
              "1 line that was not a record left the log; the log as it was before is kept in " +
                  paths.log + ".bak; the one kept before is now " + dir.file("Kuvra.log.1.bak") +
                  " (the 5 latest are kept)");
    EXPECT_EQ(readFile(dir.file("Kuvra.log.1.bak")), "the first\r\n");
    EXPECT_EQ(readFile(paths.log + ".bak"), "the second\r\n");
}

// Something that is not the program's own at one of the numbered names: no name moves, and the
// log keeps its lines until the user has looked.
TEST_F(RefreshTest, AFolderAmongTheBackupsLeavesThemAndTheLogAsTheyWere)
{
    writeFile(paths.log + ".bak", "the first\r\n");
    std::filesystem::create_directory(dir.file("Kuvra.log.2.bak"));
    writeFile(dir.file("Kuvra.log.1.bak"), "older\r\n");
    writeFile(paths.log, "2024020310001\r\nthe second\r\n");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_FALSE(result.logReplaced);
    EXPECT_EQ(result.error, "cannot keep the earlier backups of the log: " +
                                dir.file("Kuvra.log.2.bak") + ": not a regular file");
    EXPECT_EQ(readFile(paths.log), "2024020310001\r\nthe second\r\n");
    EXPECT_EQ(readFile(paths.log + ".bak"), "the first\r\n");
    EXPECT_EQ(readFile(dir.file("Kuvra.log.1.bak")), "older\r\n");
}

TEST_F(RefreshTest, FirstRunWithoutALogLeavesAnEmptyLog)
{
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_EQ(readFile(paths.log), "");
    EXPECT_EQ(readFile(paths.swap), "");
    EXPECT_EQ(test::pageLines(readFile(paths.chart)).size(), 26483u);
}

TEST_F(RefreshTest, ALeftoverTemporaryFromACrashIsRemoved)
{
    writeFile(paths.log, "2024020309351\r\n");
    writeFile(test::leftoverTemporaryOf(paths.log), "half a co");
    EXPECT_EQ(refresh.run().status, Status::Done);
    EXPECT_EQ(test::temporariesOf(paths.log), std::vector<std::string>{});
    EXPECT_EQ(readFile(paths.log), "2024020309351\r\n");
}

TEST_F(RefreshTest, TodayIsReadOnceSoARefreshAcrossMidnightKeepsItsDay)
{
    writeFile(paths.log, "2024020323551\r\n2023110500001\r\n");
    onYield = [this](int n) {
        if (n == 100)
            clock.set({2024, 2, 4, 0, 0, 0});
    };
    EXPECT_EQ(refresh.run().status, Status::Done);
    EXPECT_EQ(readFile(paths.log), "2023110500001\r\n2024020323551\r\n");
    const auto lines = test::pageLines(readFile(paths.chart));
    EXPECT_EQ(lines[lines.size() - 292 + 1], test::labelCell("2024/02/03", true));
}

// A refresh that cannot read the log leaves the page and the swap file of the last refresh as they
// were, byte for byte, and shows that page again: it holds only what the log still holds.
TEST_F(RefreshTest, UnreadableLogIsKeptAndSoAreThePageAndTheSwapFile)
{
    const std::string log = "2024020309351\r\n2024020309401\r\n";
    writeFile(paths.log, log);
    ASSERT_EQ(refresh.run().status, Status::Done);
    const std::string page = readFile(paths.chart);
    const std::string swap = readFile(paths.swap);
    ASSERT_EQ(test::pageLines(page).size(), 26483u);
    ASSERT_EQ(swap, "2024020309351\r\n2024020309401\r\n");
    shown.clear();
    files.fail(FileOp::Open, 1, "Kuvra.log", "Permission denied");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_FALSE(result.logReplaced);
    EXPECT_NE(result.error.find(paths.log), std::string::npos);
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos);
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    EXPECT_EQ(readFile(paths.log), log);
    EXPECT_EQ(readFile(paths.chart), page);
    EXPECT_EQ(readFile(paths.swap), swap);
    EXPECT_TRUE(test::temporariesOf(paths.chart).empty());
    EXPECT_TRUE(test::temporariesOf(paths.swap).empty());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(files.count(FileOp::Replace), 1);  // the first refresh's
}

// Nor does one whose reading fails part-way chart what it read: the page and swap file stay.
TEST_F(RefreshTest, LogFailingPartWayIsKeptAndSoAreThePageAndTheSwapFile)
{
    const std::string log = "2024020309351\r\n2024020309401\r\n2024020309451\r\n";
    writeFile(paths.log, log);
    writeFile(paths.chart, "the last page");
    writeFile(paths.swap, "2024020309351\r\n2024020309401\r\n");
    files.maxReadSize = 15;
    files.fail(FileOp::Read, 2, "Kuvra.log", "Input/output error");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.error.find("Input/output error"), std::string::npos);
    EXPECT_EQ(readFile(paths.log), log);
    EXPECT_EQ(readFile(paths.chart), "the last page");
    EXPECT_EQ(readFile(paths.swap), "2024020309351\r\n2024020309401\r\n");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(RefreshTest, RequestsDuringARefreshMakeOneMoreRun)
{
    std::vector<RefreshResult> inner;
    onYield = [&](int n) {
        if (n == 10 || n == 20 || n == 5000)
            inner.push_back(refresh.run());
        EXPECT_TRUE(refresh.running());
    };
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Done);
    ASSERT_EQ(inner.size(), 3u);
    for (const RefreshResult& r : inner)
        EXPECT_EQ(r.status, Status::Queued);
    EXPECT_EQ(started(), 2);
    ASSERT_EQ(ended.size(), 1u);  // one end, after the queued round
    EXPECT_EQ(ended[0].status, Status::Done);
    EXPECT_EQ(yields, 2 * 26208);
    EXPECT_FALSE(refresh.running());
    EXPECT_EQ(refresh.run().status, Status::Done);
    EXPECT_EQ(started(), 3);
}

TEST_F(RefreshTest, CancelStopsAtTheNextYieldAndKeepsTheLog)
{
    writeFile(paths.log, "2024020309351\r\n2023010100001\r\n");
    int endedWhenContinued = -1;
    onYield = [&](int n) {
        if (n == 7) {
            refresh.run();  // a queued request does not outlive the cancel
            refresh.cancel([&] { endedWhenContinued = static_cast<int>(ended.size()); });
            EXPECT_EQ(refresh.state(), RefreshJob::State::Cancelled);
            EXPECT_EQ(refresh.run().status, Status::Queued);  // nor does one after it
        }
    };
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Cancelled);
    EXPECT_EQ(yields, 7);
    EXPECT_EQ(readFile(paths.log), "2024020309351\r\n2023010100001\r\n");
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].status, Status::Cancelled);
    EXPECT_EQ(endedWhenContinued, 1) << "what waits for the end runs after the job reported it";
    EXPECT_EQ(started(), 1);
    EXPECT_FALSE(refresh.running());
    onYield = nullptr;
    EXPECT_EQ(refresh.run().status, Status::Done);  // a cancel does not stick
}

TEST_F(RefreshTest, ACancelWithoutARunningRefreshContinuesAtOnce)
{
    bool continued = false;
    refresh.cancel([&] { continued = true; });
    EXPECT_TRUE(continued);
    EXPECT_EQ(refresh.state(), RefreshJob::State::Idle);
    EXPECT_EQ(refresh.run().status, Status::Done);
}

// A large log no longer freezes the window while it is read: events run between reads, on the
// same terms as in the page phase (a click is queued, a close cancels the refresh).
TEST_F(RefreshTest, LoadingALargeLogLetsEventsRunBetweenReads)
{
    std::string log;
    while (log.size() < 4u * 1024 * 1024)
        log += "2023010100001\r\n";  // older than the days shown
    log += "2024020309351\r\n";
    writeFile(paths.log, log);
    int yieldsWhileLoading = 0;
    std::vector<Status> inner;
    onYield = [&](int n) {
        if (!exists(paths.chart))
            ++yieldsWhileLoading;
        if (n == 3)
            inner.push_back(refresh.run().status);
    };
    EXPECT_EQ(refresh.run().status, Status::Done);
    EXPECT_GE(yieldsWhileLoading, 64);  // the first run, before its page: every 64 KiB of 4 MiB
    EXPECT_EQ(inner, std::vector<Status>{Status::Queued});
    EXPECT_EQ(started(), 2);
    EXPECT_EQ(readFile(paths.log), "2024020309351\r\n");
}

TEST_F(RefreshTest, ACancelWhileLoadingKeepsTheLogAndWritesNothing)
{
    std::string log;
    while (log.size() < 1024 * 1024)
        log += "2024020309351\r\n";
    writeFile(paths.log, log);
    onYield = [&](int n) {
        if (n == 2)
            refresh.cancel();
    };
    EXPECT_EQ(refresh.run().status, Status::Cancelled);
    EXPECT_EQ(yields, 2);
    EXPECT_EQ(readFile(paths.log), log);
    EXPECT_FALSE(exists(paths.chart));
    EXPECT_FALSE(exists(paths.swap));
    EXPECT_TRUE(shown.empty());
}

TEST_F(RefreshTest, FailingHooksDoNotEscape)
{
    onYield = [](int n) {
        if (n == 3)
            throw std::runtime_error("event loop broke");
    };
    RefreshResult result;
    EXPECT_NO_THROW(result = refresh.run());
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(result.error, "event loop broke");
    EXPECT_FALSE(refresh.running());
}

// The job holds the sampler's records while it has the log. A cancel at any yield point lets them
// land at once, in order after the old log, and the job never replaces the log after it.
struct CancelPoint {
    const char* name;
    int yield;  // the yield point the close arrives at
};

class CancelWithHeldSamples : public RefreshTest,
                              public ::testing::WithParamInterface<CancelPoint> {
protected:
    test::FakeScreenSaver screenSaver;
    Sampler sampler{screenSaver, files, paths.log};
    RefreshJob job{clock, files, paths, &sampler, hooks()};
};

TEST_P(CancelWithHeldSamples, LandsThemAtTheCancelAndKeepsTheOldLog)
{
    std::string log = "2023010100001\r\n";
    while (log.size() < 300 * 1024)  // five reads of the log, then the page
        log += "2024020309351\r\n";
    writeFile(paths.log, log);
    std::string logWhileHeld = "not run";
    std::string logAfterCancel = "not run";
    onYield = [&](int n) {
        if (n != GetParam().yield)
            return;
        clock.set({2024, 2, 3, 14, 40, 0});
        sampler.record(clock.now());  // a due slot while the job has the log
        logWhileHeld = readFile(paths.log);
        job.cancel();
        logAfterCancel = readFile(paths.log);
        EXPECT_EQ(sampler.pendingCount(), 0u);
    };
    EXPECT_EQ(job.run().status, Status::Cancelled);
    EXPECT_EQ(logWhileHeld, log);
    EXPECT_EQ(logAfterCancel, log + "2024020314400\r\n");
    EXPECT_EQ(readFile(paths.log), log + "2024020314400\r\n");
    EXPECT_EQ(files.count(FileOp::Replace), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(job.state(), RefreshJob::State::Idle);
    // Afterwards the sampler appends as it always does, and the next run replaces the log.
    clock.set({2024, 2, 3, 14, 45, 0});
    sampler.record(clock.now());
    EXPECT_EQ(readFile(paths.log), log + "2024020314400\r\n2024020314450\r\n");
    EXPECT_EQ(job.run().status, Status::Done);
    EXPECT_EQ(readFile(paths.log), "2024020309351\r\n2024020314400\r\n2024020314450\r\n");
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfYieldPoint, CancelWithHeldSamples,
                         ::testing::Values(CancelPoint{"FirstRead", 1}, CancelPoint{"LastRead", 5},
                                           CancelPoint{"FirstSlot", 6},
                                           CancelPoint{"MiddleSlot", 5 + 13104},
                                           CancelPoint{"LastSlot", 5 + 26208}),
                         [](const auto& param) { return std::string(param.param.name); });

// The yield rule on a clock the test moves: pending events run at the first yield point of a
// round, then only once the interval has passed since they last ran.
TEST_F(RefreshTest, EventsRunAtTheFirstYieldPointThenEveryIntervalOfTheMovedClock)
{
    using std::chrono::milliseconds;
    struct Case {
        milliseconds perYieldPoint;
        int runs;  // of the 1 + 26208 yield points of one round
    };
    for (const Case& c : {Case{milliseconds(0), 1}, Case{milliseconds(1), (26209 + 1) / 2},
                          Case{milliseconds(2), 26209}, Case{milliseconds(5), 26209}}) {
        milliseconds now{1000};
        int points = 0;
        int runs = 0;
        RefreshJob job(clock, files, paths, nullptr,
                       {.runEvents = [&] { ++runs; },
                        .monotonicNow =
                            [&] {
                                ++points;
                                now += c.perYieldPoint;
                                return now;
                            }});
        writeFile(paths.log, "2024020309351\r\n");
        ASSERT_EQ(job.run().status, Status::Done);
        EXPECT_EQ(points, 26209);
        EXPECT_EQ(runs, c.runs) << c.perYieldPoint.count() << " ms a yield point";
        // The next round starts over: its first yield point runs the events, however soon.
        runs = 0;
        points = 0;
        ASSERT_EQ(job.run().status, Status::Done);
        EXPECT_EQ(runs, c.runs);
    }
}

}  // namespace
}  // namespace kuvra

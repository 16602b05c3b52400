/*
 * Runs Refresh on files in a temporary directory, with a fixed clock and a file system that can be
 * told to fail, and checks the result, the files left behind and the hook calls. A run reads the
 * log, then writes the page and the swap file slot by slot, and replaces the log at the end. It
 * calls the yield hook between steps, so the tests use a chosen yield number to change the clock,
 * ask for another run, abandon or throw in the middle of a refresh.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "chart/refresh.h"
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

// The members are initialised in the order they are declared, so refresh stays last: its
// initialiser uses the clock, file system and paths above it, and its hooks write into the
// counters and vectors.
class RefreshTest : public ::testing::Test {
protected:
    Refresh::Hooks hooks()
    {
        return {
            .yield =
                [this] {
                    // Counted before the call, so onYield sees 1 at the first yield. The count is
                    // not reset between runs, so a test for n == 10 matches once even when a
                    // second run follows.
                    ++yields;
                    // Calling an empty std::function throws std::bad_function_call, and most tests
                    // set no onYield.
                    if (onYield)
                        onYield(yields);
                },
            .show = [this](const std::string& url) { shown.push_back(url); },
            .started = [this] { ++started; },
            .finished = [this](const RefreshResult& r) { finished.push_back(r); },
        };
    }

    TempDir dir;
    RefreshPaths paths{dir.file("Kuvra.log"), dir.file("Kuvra.html"), dir.file("Kuvra.swp")};
    FakeClock clock{kToday};
    FaultyFileSystem files{nativeFileSystem()};
    int yields = 0;
    int started = 0;
    std::function<void(int)> onYield;
    std::vector<std::string> shown;
    std::vector<RefreshResult> finished;
    Refresh refresh{clock, files, paths, hooks()};
};

TEST_F(RefreshTest, CompactsTheLogToTheSwapAndShowsTheLatestRow)
{
    // 4 November is a day too old and 5 November is the first day kept. 09:35 comes as 0 and then
    // 1, and the later record wins. 09:36 is not on a five-minute slot, so it goes, as does the
    // garbage line.
    writeFile(paths.log,
              "2024020310001\r\n2023110423550\r\n2024020309551\r\ngarbage\r\n2024020309552\r\n"
              "2024020309350\r\n2024020309351\r\n2024020400001\r\n2023110500000\r\n2024020309361");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_TRUE(result.logReplaced);
    EXPECT_EQ(result.error, "");
    // Tomorrow's record (a clock set back) is kept after the days shown, not charted.
    EXPECT_EQ(readFile(paths.log),
              "2023110500000\r\n2024020309351\r\n2024020310001\r\n2024020400001\r\n");
    EXPECT_EQ(readFile(paths.swap), readFile(paths.log));
    EXPECT_EQ(test::pageLines(readFile(paths.chart)).size(), 26483u - 1u);  // 09:55 holds "2"
    EXPECT_EQ(shown, std::vector<std::string>{paths.chart + "#latest"});
    // 26208 is 91 days of 288 five-minute slots.
    EXPECT_EQ(yields, 1 + 26208);  // after the one read of the short log, and after every slot
    EXPECT_EQ(started, 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(test::temporariesOf(paths.log), std::vector<std::string>{});
}

TEST_F(RefreshTest, FirstRunWithoutALogLeavesAnEmptyLog)
{
    // A missing log counts as an empty one, so the run is Done and creates the file, unlike a log
    // that exists but can't be opened, which makes the run Failed.
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_EQ(readFile(paths.log), "");
    EXPECT_EQ(readFile(paths.swap), "");
    // A row is its start, a label, 288 cells and its end, 291 lines; 91 rows make 26481, and two
    // lines stand outside the rows.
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
    // 5 November is the oldest day kept when today is 3 February. Had the run taken its day from
    // the clock again after midnight, the 91 days would start on 6 November and this record would
    // be lost.
    writeFile(paths.log, "2024020323551\r\n2023110500001\r\n");
    onYield = [this](int n) {
        if (n == 100)
            clock.set({2024, 2, 4, 0, 0, 0});
    };
    EXPECT_EQ(refresh.run().status, Status::Done);
    EXPECT_EQ(readFile(paths.log), "2023110500001\r\n2024020323551\r\n");
    const auto lines = test::pageLines(readFile(paths.chart));
    // The last row's 291 lines and the one line after it put the row's start at size - 292; the
    // label is the next line.
    EXPECT_EQ(lines[lines.size() - 292 + 1], test::labelCell("2024/02/03", true));
}

TEST_F(RefreshTest, UnreadableLogIsKeptWhileTheChartIsStillDrawn)
{
    const std::string log = "2024020309351\r\n2024020309401\r\n";
    writeFile(paths.log, log);
    files.fail(FileOp::Open, 1, "Kuvra.log", "Permission denied");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_FALSE(result.logReplaced);
    EXPECT_NE(result.error.find(paths.log), std::string::npos);
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos);
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    EXPECT_EQ(readFile(paths.log), log);
    EXPECT_EQ(test::pageLines(readFile(paths.chart)).size(), 26483u);
    EXPECT_EQ(shown.size(), 1u);
    // Replacing the log with what was read would wipe it here, so no replacement is even
    // attempted.
    EXPECT_EQ(files.count(FileOp::Replace), 0);
}

TEST_F(RefreshTest, LogFailingPartWayIsKeptAndTheChartShowsWhatWasRead)
{
    const std::string log = "2024020309351\r\n2024020309401\r\n2024020309451\r\n";
    writeFile(paths.log, log);
    // A record is 13 characters and CR LF, 15 bytes, so the first read returns exactly one record
    // and the second fails. The swap file then holds that record alone.
    files.maxReadSize = 15;
    files.fail(FileOp::Read, 2, "Kuvra.log", "Input/output error");
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.error.find("Input/output error"), std::string::npos);
    EXPECT_EQ(readFile(paths.log), log);
    EXPECT_EQ(readFile(paths.swap), "2024020309351\r\n");
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(RefreshTest, RequestsDuringARefreshMakeOneMoreRun)
{
    std::vector<RefreshResult> inner;
    onYield = [&](int n) {
        // These three yields all fall in the first run, which has 26208 of them. Each call returns
        // Queued at once, and together they cause a single extra run inside the outer call.
        if (n == 10 || n == 20 || n == 5000)
            inner.push_back(refresh.run());
        EXPECT_TRUE(refresh.running());
    };
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Done);
    ASSERT_EQ(inner.size(), 3u);
    for (const RefreshResult& r : inner)
        EXPECT_EQ(r.status, Status::Queued);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(finished.size(), 2u);
    // Neither run yields for reading: the first finds no log, and the second finds the empty one
    // the first left.
    EXPECT_EQ(yields, 2 * 26208);
    EXPECT_FALSE(refresh.running());
    EXPECT_EQ(refresh.run().status, Status::Done);
    EXPECT_EQ(started, 3);
}

TEST_F(RefreshTest, AbandonStopsAtTheNextYieldAndKeepsTheLog)
{
    // The 2023 record is older than the days kept, so a completed refresh would have dropped it.
    // Finding it afterwards shows that the log was not rewritten.
    writeFile(paths.log, "2024020309351\r\n2023010100001\r\n");
    onYield = [&](int n) {
        if (n == 7) {
            refresh.run();  // a queued request does not outlive the abandon
            refresh.abandon();
        }
    };
    const RefreshResult result = refresh.run();
    EXPECT_EQ(result.status, Status::Abandoned);
    EXPECT_EQ(yields, 7);
    EXPECT_EQ(readFile(paths.log), "2024020309351\r\n2023010100001\r\n");
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].status, Status::Abandoned);
    EXPECT_FALSE(refresh.running());
    onYield = nullptr;
    EXPECT_EQ(refresh.run().status, Status::Done);  // abandon does not stick
}

// A large log no longer freezes the window while it is read: events run between reads, on the
// same terms as in the page phase (a click is queued, a close abandons the refresh).
TEST_F(RefreshTest, LoadingALargeLogLetsEventsRunBetweenReads)
{
    std::string log;
    while (log.size() < 4u * 1024 * 1024)
        log += "2023010100001\r\n";  // older than the days shown
    // The one record recent enough to keep stands at the very end, so it survives only if the log
    // is read to its last line.
    log += "2024020309351\r\n";
    writeFile(paths.log, log);
    int yieldsWhileLoading = 0;
    std::vector<Status> inner;
    onYield = [&](int n) {
        // The page does not exist until the first run has finished loading, so its absence marks
        // that phase. The second run finds the page already there and adds nothing to the count.
        if (!exists(paths.chart))
            ++yieldsWhileLoading;
        if (n == 3)
            inner.push_back(refresh.run().status);
    };
    EXPECT_EQ(refresh.run().status, Status::Done);
    EXPECT_GE(yieldsWhileLoading, 64);  // the first run, before its page: every 64 KiB of 4 MiB
    EXPECT_EQ(inner, std::vector<Status>{Status::Queued});
    EXPECT_EQ(started, 2);
    EXPECT_EQ(readFile(paths.log), "2024020309351\r\n");
}

TEST_F(RefreshTest, AbandonWhileLoadingKeepsTheLogAndWritesNothing)
{
    std::string log;
    // 1 MiB is 16 reads of 64 KiB, so the second yield falls well inside the loading. The records
    // are all the same, and a finished refresh would have cut them down to one line.
    while (log.size() < 1024 * 1024)
        log += "2024020309351\r\n";
    writeFile(paths.log, log);
    onYield = [&](int n) {
        if (n == 2)
            refresh.abandon();
    };
    EXPECT_EQ(refresh.run().status, Status::Abandoned);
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
    // The running state must be cleared on this path too, or later calls would be answered with
    // Queued and never start.
    EXPECT_FALSE(refresh.running());
}

}  // namespace
}  // namespace kuvra

// The owner of recording and refresh: its files, its tick on the injected clock, and the samples
// that fall due while a refresh has the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/recorder.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using Status = RefreshResult::Status;
using test::exists;
using test::FakeClock;
using test::FakeScreenSaver;
using test::FaultyFileSystem;
using test::FileOp;
using test::readFile;
using test::TempDir;
using test::writeFile;

class RecorderTest : public ::testing::Test {
protected:
    Recorder::Hooks hooks()
    {
        return {
            .armTimer = [this](int delayMs) { armed.push_back(delayMs); },
            .refresh =
                {
                    .runEvents =
                        [this] {
                            ++yields;
                            if (onYield)
                                onYield(yields);
                        },
                    .show = [this](const PageAddress& page) { shown.push_back(page.path); },
                },
            .recordsChanged =
                [this](std::size_t waiting, const std::optional<std::string>& error) {
                    told.push_back(std::to_string(waiting) + (error ? " failed" : ""));
                },
        };
    }
    // The clock moves to 14:mm:00 of the refresh's day and the timer fires there.
    void tickAt(int minute, int screenSaverAnswer)
    {
        clock.set({2024, 2, 3, 14, minute, 0});
        screenSaver.answer = screenSaverAnswer;
        recorder.timerFired();
    }

    TempDir dir;
    RefreshPaths paths = appFilePaths(dir.path());
    FakeClock clock{{2024, 2, 3, 14, 32, 0}};
    FakeScreenSaver screenSaver;
    FaultyFileSystem files{nativeFileSystem()};
    std::vector<int> armed;
    int yields = 0;
    std::function<void(int)> onYield;
    std::vector<std::string> shown;
    // What the recorder told of its waiting records: their number, and " failed" after an
    // append that failed.
    std::vector<std::string> told;
    Recorder recorder{clock, screenSaver, files, hooks()};
};

// The system's own separator joins a folder and a name ("/", or "\\" on Windows).
const std::string kSep(1, static_cast<char>(std::filesystem::path::preferred_separator));

TEST(AppFiles, TheThreeFilesLieInTheFolderUnderTheirNames)
{
    const RefreshPaths paths = appFilePaths("/data/kuvra");
    EXPECT_EQ(paths.log, "/data/kuvra" + kSep + "Kuvra.log");
    EXPECT_EQ(paths.chart, "/data/kuvra" + kSep + "Kuvra.html");
    EXPECT_EQ(paths.swap, "/data/kuvra" + kSep + "Kuvra.swp");
    EXPECT_EQ(inAppFolder("/data/kuvra/", kLockFileName), "/data/kuvra/Kuvra.lock");
    EXPECT_EQ(inAppFolder("/data/kuvra" + kSep, kLockFileName),
              "/data/kuvra" + kSep + "Kuvra.lock");
    EXPECT_EQ(inAppFolder("", kLogFileName), "Kuvra.log");
    EXPECT_EQ(inAppFolder(".", kSwapFileName), "." + kSep + "Kuvra.swp");
}

TEST_F(RecorderTest, BeforeItsFolderIsOpenNothingIsRecordedOrWritten)
{
    tickAt(35, 1);
    EXPECT_EQ(screenSaver.queries, 0);
    const RefreshResult result = recorder.refresh();
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(recorder.finish());
}

TEST_F(RecorderTest, OpenedOnAFolderItRecordsAndRefreshesThere)
{
    recorder.openFolder(dir.path());
    EXPECT_EQ(recorder.paths().log, dir.path() + kSep + "Kuvra.log");
    EXPECT_EQ(recorder.paths().chart, dir.path() + kSep + "Kuvra.html");
    EXPECT_EQ(recorder.paths().swap, dir.path() + kSep + "Kuvra.swp");
    tickAt(35, 1);
    EXPECT_EQ(readFile(paths.log), "2024020314351\r\n");
    EXPECT_EQ(recorder.refresh().status, Status::Done);
    EXPECT_EQ(shown, std::vector<std::string>{paths.chart});
    EXPECT_EQ(readFile(paths.swap), "2024020314351\r\n");
    EXPECT_TRUE(exists(paths.chart));
}

// A folder that cannot take files yet (a full home could not hold it): each due slot asks for
// it again, the records wait in memory meanwhile, and the first slot that finds it ready
// appends them all, oldest first. Ticks between slots ask nothing.
TEST_F(RecorderTest, AFolderNotReadyYetIsAskedForAtEachSlotWhileTheRecordsWait)
{
    const std::string folder = dir.path() + kSep + "later";
    int asked = 0;
    recorder.openFolder(folder, [&] {
        ++asked;
        if (asked < 3)
            return false;
        std::filesystem::create_directory(folder);
        return true;
    });
    const std::string log = appFilePaths(folder).log;
    tickAt(35, 1);
    clock.set({2024, 2, 3, 14, 35, 1});
    recorder.timerFired();
    tickAt(40, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(exists(log));
    EXPECT_EQ(recorder.waitingRecords(), 2u);

    tickAt(45, 1);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(readFile(log), "2024020314351\r\n2024020314400\r\n2024020314451\r\n");
    EXPECT_EQ(recorder.waitingRecords(), 0u);
    tickAt(50, 0);
    EXPECT_EQ(asked, 3);  // ready once, asked no more
}

TEST_F(RecorderTest, TheTickFollowsTheInjectedWallClock)
{
    recorder.openFolder(dir.path());
    clock.set({2024, 2, 3, 14, 34, 59}, 400);
    recorder.startTicking();
    EXPECT_EQ(armed, std::vector<int>{600 + TickScheduler::kMarginMs});

    // Fired in the due second: one record, and the timer aims at the next second.
    clock.set({2024, 2, 3, 14, 35, 0}, TickScheduler::kMarginMs);
    recorder.timerFired();
    EXPECT_EQ(readFile(paths.log), "2024020314350\r\n");
    EXPECT_EQ(armed.back(), 1000);
    // Fired again within the same second: no second tick.
    clock.set({2024, 2, 3, 14, 35, 0}, 900);
    recorder.timerFired();
    EXPECT_EQ(screenSaver.queries, 1);
    EXPECT_EQ(armed.back(), 100 + TickScheduler::kMarginMs);
    EXPECT_EQ(readFile(paths.log), "2024020314350\r\n");
}

TEST_F(RecorderTest, AnAppendThatFailsWaitsWithItsReasonAndLandsLater)
{
    recorder.openFolder(dir.path());
    files.fail(FileOp::Append, 1, "Kuvra.log", "No space left on device");
    tickAt(35, 0);
    EXPECT_EQ(recorder.waitingRecords(), 1u);
    ASSERT_TRUE(recorder.lastAppendError().has_value());
    EXPECT_NE(recorder.lastAppendError()->find("No space left on device"), std::string::npos);
    EXPECT_EQ(told, std::vector<std::string>{"1 failed"});  // told when it happened
    EXPECT_TRUE(recorder.finish());
    EXPECT_EQ(recorder.waitingRecords(), 0u);
    EXPECT_FALSE(recorder.lastAppendError().has_value());
    EXPECT_EQ(readFile(paths.log), "2024020314350\r\n");
    EXPECT_EQ(told, (std::vector<std::string>{"1 failed", "0"}));
}

// A clock on which a second ends right after the first reading of the local time: every later
// reading finds the clock a second further on, as when the due second ends between two readings.
class ClockThatMovesOnAfterOneReading final : public Clock {
public:
    explicit ClockThatMovesOnAfterOneReading(FakeClock& base) : base_(base) {}
    LocalDateTime now() const override
    {
        if (moving_ && readings_++ > 0)
            base_.setMillisecondsSinceEpoch(base_.millisecondsSinceEpoch() + 1000);
        return base_.now();
    }
    std::int64_t millisecondsSinceEpoch() const override { return base_.millisecondsSinceEpoch(); }
    void startMoving() { moving_ = true; }

private:
    FakeClock& base_;
    bool moving_ = false;
    mutable int readings_ = 0;
};

// The slot is decided on one reading of the clock and recorded as decided: a second that ends
// before the record is made does not lose it.
TEST(RecorderOnAMovingClock, RecordsTheDueSecondEvenWhenItEndsBeforeTheRecordIsMade)
{
    for (const bool withAlarm : {false, true}) {
        SCOPED_TRACE(withAlarm ? "with an alarm" : "on the one-second rule");
        TempDir dir;
        FakeClock base{{2024, 2, 3, 14, 34, 59}};
        ClockThatMovesOnAfterOneReading clock{base};
        FakeScreenSaver screenSaver;
        screenSaver.answer = 1;
        Recorder::Hooks hooks{.armTimer = [](int) {}};
        if (withAlarm)
            hooks.armAlarm = [](std::int64_t) {};
        Recorder recorder{clock, screenSaver, nativeFileSystem(), hooks};
        recorder.openFolder(dir.path());
        recorder.startTicking();
        base.set({2024, 2, 3, 14, 35, 0}, TickScheduler::kMarginMs);
        clock.startMoving();
        recorder.timerFired();
        EXPECT_EQ(exists(appFilePaths(dir.path()).log) ? readFile(appFilePaths(dir.path()).log)
                                                       : "<missing>",
                  "2024020314351\r\n");
        EXPECT_EQ(screenSaver.queries, 1);
    }
}

// Samples due while the refresh has read the log and not yet replaced it.
class SampleDuringRefresh : public RecorderTest {
protected:
    void SetUp() override
    {
        recorder.openFolder(dir.path());
        onYield = [this](int n) {
            if (n == 1000 || n == 2000)
                tickAt(n == 1000 ? 35 : 40, n == 1000 ? 1 : 0);
        };
    }
};

TEST_F(SampleDuringRefresh, IsAppendedAfterTheLogWasReplaced)
{
    writeFile(paths.log, "2024020314300\r\n2023010100001\r\n");
    EXPECT_EQ(recorder.refresh().status, Status::Done);
    EXPECT_EQ(readFile(paths.swap), "2024020314300\r\n");
    EXPECT_EQ(readFile(paths.log), "2024020314300\r\n2024020314351\r\n2024020314400\r\n");
    EXPECT_EQ(recorder.waitingRecords(), 0u);
    // Held, then landed at the refresh's end: never a failure.
    EXPECT_EQ(told, (std::vector<std::string>{"1", "2", "0"}));
}

TEST_F(SampleDuringRefresh, IsAppendedAfterAFailedRefreshToo)
{
    writeFile(paths.log, "2024020314300\r\n");
    files.fail(FileOp::Replace, 1);
    EXPECT_EQ(recorder.refresh().status, Status::Failed);
    EXPECT_EQ(readFile(paths.log), "2024020314300\r\n2024020314351\r\n2024020314400\r\n");
}

TEST_F(SampleDuringRefresh, NeverTouchesTheLogWhileTheRefreshRuns)
{
    writeFile(paths.log, "");
    int appendsDuringWalk = -1;
    onYield = [&](int n) {
        if (n == 1000)
            tickAt(35, 0);
        if (n == 26208)
            appendsDuringWalk = files.count(FileOp::Append);
    };
    EXPECT_EQ(recorder.refresh().status, Status::Done);
    EXPECT_EQ(appendsDuringWalk, 0);
    EXPECT_EQ(files.count(FileOp::Append), 1);
    EXPECT_EQ(readFile(paths.log), "2024020314350\r\n");
}

TEST_F(SampleDuringRefresh, ARequestDuringTheRefreshIsQueuedAndTheSecondRunReadsTheSample)
{
    writeFile(paths.log, "2024020314300\r\n");
    std::vector<Status> inner;
    onYield = [&](int n) {
        if (n == 1000)
            tickAt(35, 1);
        if (n == 2000) {
            inner.push_back(recorder.refresh().status);
            EXPECT_TRUE(recorder.refreshing());
        }
    };
    EXPECT_EQ(recorder.refresh().status, Status::Done);
    EXPECT_EQ(inner, std::vector<Status>{Status::Queued});
    EXPECT_EQ(yields, 2 * (1 + 26208));  // each run: one read of the short log, every slot
    EXPECT_FALSE(recorder.refreshing());
    // The held sample landed after the first run, so the second compacted it in.
    EXPECT_EQ(readFile(paths.swap), "2024020314300\r\n2024020314351\r\n");
    EXPECT_EQ(readFile(paths.log), "2024020314300\r\n2024020314351\r\n");
}

TEST_F(SampleDuringRefresh, FinishingDuringTheRefreshKeepsTheLogAndLandsTheHeldSample)
{
    const std::string before = "2024020314300\r\n2023010100001\r\n";
    writeFile(paths.log, before);
    bool landedAtOnce = false;
    onYield = [&](int n) {
        if (n == 1000)
            tickAt(35, 1);
        if (n == 1500) {
            landedAtOnce = recorder.finish();  // the program is ending
            EXPECT_EQ(readFile(paths.log), before + "2024020314351\r\n");
        }
    };
    EXPECT_EQ(recorder.refresh().status, Status::Cancelled);
    EXPECT_TRUE(landedAtOnce);
    EXPECT_EQ(yields, 1500);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(files.count(FileOp::Replace), 0);
    EXPECT_EQ(readFile(paths.log), before + "2024020314351\r\n");
    EXPECT_EQ(recorder.waitingRecords(), 0u);
}

TEST_F(SampleDuringRefresh, ACancelledRefreshKeepsTheLogAndStillLandsTheHeldSample)
{
    const std::string before = "2024020314300\r\n";
    writeFile(paths.log, before);
    onYield = [&](int n) {
        if (n == 1000)
            tickAt(35, 1);
        if (n == 1500)
            recorder.cancelRefresh();
    };
    EXPECT_EQ(recorder.refresh().status, Status::Cancelled);
    EXPECT_EQ(files.count(FileOp::Replace), 0);
    EXPECT_EQ(readFile(paths.log), before + "2024020314351\r\n");
    // Not stuck: the next refresh runs to its end.
    onYield = nullptr;
    EXPECT_EQ(recorder.refresh().status, Status::Done);
    EXPECT_EQ(readFile(paths.log), before + "2024020314351\r\n");
}

}  // namespace
}  // namespace kuvra

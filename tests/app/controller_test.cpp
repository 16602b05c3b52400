// The program apart from its window, with no widget and on time the test moves: the tick timer
// from creation, start-up and the one copy per folder, the recording trouble as it happens, and
// every way to the end (the exit question, the session's end, a quit, a termination request,
// the loss of the display).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "app/controller.h"
#include "support/fake_timers.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using Lifecycle = Controller::Lifecycle;
using CloseRequest = Controller::CloseRequest;
using CloseOutcome = Controller::CloseOutcome;
using test::exists;
using test::readFile;

using namespace std::chrono_literals;

// What the controller asked of the window, in order, as short lines ("question", "tray add").
using Journal = std::vector<std::string>;

class FakeWindow final : public WindowPort {
public:
    bool askToExit() override
    {
        journal.push_back("question");
        if (whileAsked)
            whileAsked();
        return answerYes;
    }
    void tellAlreadyRunning() override { journal.push_back("already running"); }
    void tellRefreshFailed(const std::string& reason) override
    {
        journal.push_back("refresh failed: " + reason);
    }
    void showTrayIcon() override
    {
        journal.push_back("tray add");
        trayShown = true;
    }
    void hideTrayIcon() override
    {
        journal.push_back("tray remove");
        trayShown = false;
    }
    void setTrayTrouble(const std::string& line) override { trayTrouble = line; }
    void setTrayUsage(const std::string& line) override { trayUsage = line; }
    void restore() override { journal.push_back("restore"); }
    void openPanes() override { journal.push_back("panes"); }
    void showChart(const PageAddress& page) override
    {
        journal.push_back("chart " + page.path + "#" + page.fragment);
    }
    void runEvents() override
    {
        // One step of the test, run at the next yield point of a refresh.
        if (duringNextYield) {
            const std::function<void()> step = std::move(duringNextYield);
            duringNextYield = nullptr;
            step();
        }
    }
    void runLater(std::function<void()> step) override { later.push_back(std::move(step)); }
    void closeWindow() override { journal.push_back("close"); }
    void quit(bool everyLoop) override
    {
        journal.push_back(everyLoop ? "quit every loop" : "quit");
    }

    // Runs what the controller left for the event loop.
    void runLaterSteps()
    {
        while (!later.empty()) {
            const std::function<void()> step = std::move(later.front());
            later.pop_front();
            step();
        }
    }
    int count(const std::string& entry) const
    {
        return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
    }

    Journal journal;
    bool answerYes = true;
    bool trayShown = false;
    std::string trayTrouble;
    std::string trayUsage;
    std::function<void()> whileAsked;
    std::function<void()> duringNextYield;
    std::deque<std::function<void()>> later;
};

class FakeSession final : public EndingSession {
public:
    explicit FakeSession(bool allows) : allows_(allows) {}
    bool allowsInteraction() override { return allows_; }
    void release() override { ++released; }
    void cancel() override { ++cancelled; }
    int released = 0;
    int cancelled = 0;

private:
    bool allows_;
};

// The records of the due seconds 09:05, 09:10, ... of 3 February 2024 with the screen saver off.
std::string samplesAt(std::initializer_list<int> minutes)
{
    std::string records;
    for (const int minute : minutes)
        records +=
            "20240203" + std::string(minute < 10 ? "090" : "09") + std::to_string(minute) + "0\r\n";
    return records;
}

class ControllerTest : public testing::Test {
protected:
    ControllerServices services()
    {
        return ControllerServices{
            .clock = clock,
            .timers = timers,
            .files = files,
            .screenSaver = screenSaver,
            .lines = told,
            .instance = {
                .anotherRunning =
                    [this] {
                        ++instanceTests;
                        return anotherRunning;
                    },
                .askToShow = [this] { return ++asksToShow, runningCopyAnswers; },
                .listen =
                    [this](std::function<void()> onShow) {
                        showRequest = std::move(onShow);
                        return true;
                    },
                .release = [this] { ++releases; },
            },
            .applicationFolder = [this] { return folder; },
            .applicationFolderReady = folderReady,
        };
    }
    // The tick timer fires, with the clock standing at 09:mm:00 of the test's day.
    void tickAt(int minute)
    {
        clock.set({2024, 2, 3, 9, minute, 0});
        timers.advance(1020ms);  // the one-second timer is armed at most this far ahead
    }
    std::string logText() const
    {
        const std::string log = folder + "/Kuvra.log";
        return exists(log) ? readFile(log) : std::string();
    }

    test::TempDir dir;
    std::string folder = dir.path();
    test::FakeClock clock{{2024, 2, 3, 9, 5, 0}};
    test::FakeTimerSource timers;
    test::FakeScreenSaver screenSaver;
    test::FaultyFileSystem files{nativeFileSystem()};
    test::ToldLines told;
    FakeWindow window;
    bool anotherRunning = false;
    bool runningCopyAnswers = true;
    int instanceTests = 0;
    int asksToShow = 0;
    int releases = 0;
    std::function<void()> showRequest;
    std::function<bool()> folderReady;
};

// Left to its timer, the tick runs from the controller's creation and records the due second by
// itself, once: the clock standing still, that second never comes again.
TEST_F(ControllerTest, TheTickTimerRunsFromCreationAndRecordsTheDueSecondOnce)
{
    Controller controller(services(), window);
    EXPECT_TRUE(controller.tickTimerActive());
    ASSERT_TRUE(controller.start());
    EXPECT_EQ(logText(), "");  // the start-up refresh found no log; no tick yet
    timers.advance(1020ms);
    EXPECT_EQ(logText(), samplesAt({5}));
    timers.advance(1500ms);
    EXPECT_EQ(logText(), samplesAt({5}));
    EXPECT_EQ(screenSaver.queries, 1);
    EXPECT_TRUE(controller.tickTimerActive());
}

// Where the system has a wall-clock alarm, the controller owns it: it is armed for just after the
// next due second and nothing else wakes the program; its ring records that second, and a clock
// the system says was set arms it anew. At the end the alarm goes.
TEST_F(ControllerTest, WithAnAlarmOnlyTheAlarmWakesTheProgramForEachDueSecond)
{
    struct FakeAlarm final : WallClockAlarm {
        explicit FakeAlarm(std::vector<std::int64_t>& armed) : armedAt(armed) {}
        ~FakeAlarm() override { armedAt.push_back(-1); }  // gone
        void armAt(std::int64_t wallMs) override { armedAt.push_back(wallMs); }
        std::vector<std::int64_t>& armedAt;
    };
    std::vector<std::int64_t> armedAt;
    WallClockAlarm::Handlers handlers;
    clock.set({2024, 2, 3, 9, 7, 13});
    ControllerServices withAlarm = services();
    withAlarm.makeAlarm = [&](WallClockAlarm::Handlers given) {
        handlers = std::move(given);
        return std::make_unique<FakeAlarm>(armedAt);
    };
    Controller controller(std::move(withAlarm), window);
    ASSERT_TRUE(controller.start());
    const std::int64_t due0910 = test::millisecondsAt({2024, 2, 3, 9, 10, 0});
    EXPECT_EQ(armedAt, std::vector<std::int64_t>{due0910 + TickScheduler::kMarginMs});
    EXPECT_FALSE(controller.tickTimerActive());

    clock.set({2024, 2, 3, 9, 10, 0}, TickScheduler::kMarginMs);
    handlers.fired();
    EXPECT_EQ(logText(), samplesAt({10}));
    EXPECT_EQ(armedAt.back(), due0910 + 5 * 60'000 + TickScheduler::kMarginMs);
    // Set back by an hour, as the system tells: armed for the next due second of the new time.
    clock.set({2024, 2, 3, 8, 11, 0});
    handlers.clockChanged();
    EXPECT_EQ(armedAt.back(),
              test::millisecondsAt({2024, 2, 3, 8, 15, 0}) + TickScheduler::kMarginMs);
    timers.advance(10s);  // nothing else is armed
    EXPECT_EQ(screenSaver.queries, 1);
    EXPECT_FALSE(controller.tickTimerActive());

    EXPECT_EQ(controller.requestClose(CloseRequest::Quit), CloseOutcome::Ended);
    EXPECT_EQ(armedAt.back(), -1);
}

TEST_F(ControllerTest, StartUpRunsItsStepsInOrderAndShowsTheChart)
{
    Controller controller(services(), window);
    EXPECT_EQ(controller.lifecycle(), Lifecycle::Created);
    ASSERT_TRUE(controller.start());
    EXPECT_EQ(controller.lifecycle(), Lifecycle::Running);
    EXPECT_EQ(window.journal,
              (Journal{"tray add", "panes", "chart " + appFilePaths(folder).chart + "#latest"}));
    EXPECT_EQ(instanceTests, 1);
    ASSERT_TRUE(showRequest);  // later starts are answered
    showRequest();
    EXPECT_EQ(window.journal.back(), "restore");
    EXPECT_TRUE(told.lines.empty());
}

// A copy that finds the folder taken says so, asks the running copy to show itself, shows its
// box and records nothing, not even at a due second.
TEST_F(ControllerTest, ASecondCopyShowsItsMessageAndWritesNothing)
{
    anotherRunning = true;
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the running copy answers" : "no answer");
        runningCopyAnswers = answers;
        window.journal.clear();
        told.lines.clear();
        Controller controller(services(), window);
        EXPECT_FALSE(controller.start());
        EXPECT_EQ(window.journal, Journal{"already running"});
        ASSERT_EQ(told.lines.size(), 1u);
        EXPECT_EQ(told.lines[0], "already running on " + folder +
                                     (answers ? "; its window is brought to the front"
                                              : "; the running copy did not answer"));
        tickAt(5);
        EXPECT_EQ(controller.lifecycle(), Lifecycle::Created);
        EXPECT_EQ(screenSaver.queries, 0);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// A folder that takes files only later (a full home had no room for it) gets its chart at the
// first slot that finds it ready, with the records that waited; a folder ready from the start
// gets no refresh of that kind at its slots.
TEST_F(ControllerTest, AFolderReadyOnlyLaterGetsItsChartAtTheSlotThatFindsItReady)
{
    struct Case {
        const char* name;
        int readyFromAsk;      // the first answer "ready" (1: at start-up)
        int chartsAtTheSlots;  // the chart shown after start-up
    };
    const Case cases[] = {{"ready from the start", 1, 0}, {"ready at the second slot", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        folder = home.path() + "/kuvra";
        int asked = 0;
        folderReady = [&] {
            if (++asked < c.readyFromAsk)
                return false;
            std::filesystem::create_directories(folder);
            return true;
        };
        Controller controller(services(), window);
        ASSERT_TRUE(controller.start());
        window.journal.clear();
        for (const int minute : {5, 10}) {
            tickAt(minute);
            window.runLaterSteps();
        }
        EXPECT_EQ(window.count("chart " + appFilePaths(folder).chart + "#latest"),
                  c.chartsAtTheSlots);
        EXPECT_TRUE(exists(folder + "/Kuvra.html"));
        // The log as the refresh left it: the records of both slots, the first one held.
        EXPECT_EQ(logText(), samplesAt({5, 10}));
        // The folder's lock was taken at start-up and, for a folder made later, once more then.
        EXPECT_EQ(instanceTests, c.readyFromAsk == 1 ? 1 : 2);
        // Until the folder is there, the log takes no records: told, and its end told too.
        if (c.readyFromAsk == 1) {
            EXPECT_TRUE(told.lines.empty());
        } else {
            ASSERT_EQ(told.lines.size(), 2u);
            EXPECT_NE(told.lines[0].find("1 record waits"), std::string::npos) << told.lines[0];
            EXPECT_EQ(told.lines[1], "the log takes records again; those that waited are in it");
        }
        told.lines.clear();
        instanceTests = 0;
    }
}

// Another copy that made the folder and took it while this one waited for it: this copy never
// writes the log, says why once, shows a second copy's box and ends without the question.
TEST_F(ControllerTest, AFolderTakenByAnotherCopyMeanwhileIsNeverWrittenByThisOne)
{
    test::TempDir home;
    folder = home.path() + "/kuvra";
    int asked = 0;
    folderReady = [&] {
        if (++asked < 4)  // at start-up, 09:05 and 09:10 not yet
            return false;
        std::filesystem::create_directories(folder);
        test::writeFile(folder + "/Kuvra.log", "2024020309001\r\n");  // the other copy's
        anotherRunning = true;  // the other copy holds the lock now
        return true;
    };
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    tickAt(5);  // not ready: the record waits in memory
    tickAt(10);
    window.journal.clear();
    ASSERT_EQ(told.lines.size(), 1u);  // the log takes no records while the folder is missing
    told.lines.clear();
    tickAt(15);  // ready, and another copy's
    EXPECT_EQ(readFile(folder + "/Kuvra.log"), "2024020309001\r\n");
    // Not "taken again": the records were dropped, never written.
    ASSERT_EQ(told.lines.size(), 1u);
    EXPECT_EQ(told.lines[0], "another copy took " + folder +
                                 " meanwhile; this copy records nothing more and ends (2 records "
                                 "taken here are not written)");
    window.runLaterSteps();
    EXPECT_EQ(window.journal, (Journal{"already running", "tray remove", "quit"}));
    EXPECT_EQ(told.lines.size(), 1u);
    EXPECT_EQ(controller.lifecycle(), Lifecycle::Unloaded);
    tickAt(20);
    controller.refresh();
    EXPECT_EQ(readFile(folder + "/Kuvra.log"), "2024020309001\r\n");
    EXPECT_FALSE(exists(folder + "/Kuvra.html"));
    EXPECT_EQ(told.lines.size(), 1u);
    EXPECT_EQ(screenSaver.queries, 2);  // the two dropped; from 09:15 on nothing is recorded
}

// A log that refuses records (here every append fails, as on a read-only log) is told as it
// happens, while it can be mended: one line at the first failure, the icon's tip with how many
// wait and why for as long as it lasts, one line when the log takes them again, and a new
// failure after that told again.
TEST_F(ControllerTest, ALogThatTakesNoRecordsIsToldOnceAndItsRecoveryToo)
{
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    tickAt(5);
    ASSERT_EQ(told.lines.size(), 1u);
    ASSERT_TRUE(controller.trouble().has_value());
    EXPECT_EQ(told.lines[0], "the log takes no records (" + controller.trouble()->reason +
                                 "); 1 record waits in memory until it does");
    EXPECT_NE(told.lines[0].find("Permission denied"), std::string::npos) << told.lines[0];
    EXPECT_NE(window.trayTrouble.find("1 件が待っています"), std::string::npos)
        << window.trayTrouble;
    EXPECT_NE(window.trayTrouble.find("Permission denied"), std::string::npos);

    tickAt(10);
    tickAt(15);
    EXPECT_EQ(told.lines.size(), 1u);  // still failing: no new line
    EXPECT_NE(window.trayTrouble.find("3 件が待っています"), std::string::npos)
        << window.trayTrouble;

    files.clearFaults();
    tickAt(20);
    ASSERT_EQ(told.lines.size(), 2u);
    EXPECT_EQ(told.lines[1], "the log takes records again; those that waited are in it");
    EXPECT_EQ(window.trayTrouble, "");
    EXPECT_EQ(logText(), samplesAt({5, 10, 15, 20}));
    tickAt(25);
    EXPECT_EQ(told.lines.size(), 2u);

    // Refused again after the recovery: told again, with the count begun anew.
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    tickAt(30);
    ASSERT_EQ(told.lines.size(), 3u);
    EXPECT_NE(told.lines[2].find("1 record waits"), std::string::npos) << told.lines[2];
    EXPECT_NE(window.trayTrouble.find("1 件が待っています"), std::string::npos);
}

// The records a refresh held land at its end: the recovery is told then, not at a later tick.
TEST_F(ControllerTest, ARecoveryAtTheEndOfARefreshIsToldAtOnce)
{
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
    tickAt(5);
    ASSERT_EQ(told.lines.size(), 1u);
    window.duringNextYield = [&] { tickAt(10); };  // held: the refresh has the log
    controller.refresh();
    ASSERT_EQ(told.lines.size(), 2u);
    EXPECT_EQ(told.lines[1], "the log takes records again; those that waited are in it");
    EXPECT_EQ(logText(), samplesAt({5, 10}));
    EXPECT_EQ(window.trayTrouble, "");
}

// Records that still cannot be written when the program ends are told: how many, and why.
TEST_F(ControllerTest, RecordsThatCannotBeWrittenAtTheEndAreToldWithTheirNumberAndWhy)
{
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    tickAt(5);
    tickAt(10);
    EXPECT_EQ(controller.requestClose(CloseRequest::Window), CloseOutcome::Ended);
    EXPECT_TRUE(controller.unloaded());
    ASSERT_EQ(told.lines.size(), 2u);
    EXPECT_NE(told.lines[1].find("2 records could not be written"), std::string::npos)
        << told.lines[1];
    EXPECT_NE(told.lines[1].find("lost"), std::string::npos) << told.lines[1];
    EXPECT_NE(told.lines[1].find("Permission denied"), std::string::npos) << told.lines[1];
}

// The desktop's side of the notices, as the controller's board hands them on.
class ShownNotices final : public Notices {
public:
    void show(NoticeCause cause, const std::string& text) override
    {
        shown.push_back(cause);
        texts.push_back(text);
    }
    int count(NoticeCause cause) const
    {
        return static_cast<int>(std::count(shown.begin(), shown.end(), cause));
    }
    std::vector<NoticeCause> shown;
    std::vector<std::string> texts;
};

// A controller whose notices go through a board to the desktop above.
class ControllerWithNoticesTest : public ControllerTest {
protected:
    ControllerWithNoticesTest() { board.attach(&desktop); }
    ControllerServices servicesWithBoard()
    {
        ControllerServices withBoard = services();
        withBoard.notices = &board;
        return withBoard;
    }
    NoticeBoard board{told};
    ShownNotices desktop;
};

// With a board, every notice of the controller reaches the desktop once per cause, not once per
// slot: a log that refuses records for three slots is one notice, its recovery one, a failure
// after the recovery and its recovery one each again; the records lost at the end one. Standard
// error has each notice's line, with the same count.
TEST_F(ControllerWithNoticesTest, EachNoticeReachesTheDesktopOncePerCause)
{
    Controller controller(servicesWithBoard(), window);
    ASSERT_TRUE(controller.start());
    for (int round = 1; round <= 2; ++round) {
        files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
        tickAt(round * 20 - 15);
        tickAt(round * 20 - 10);
        tickAt(round * 20 - 5);
        EXPECT_EQ(desktop.count(NoticeCause::AppendsFailing), round);
        EXPECT_EQ(desktop.count(NoticeCause::AppendsRecovered), round - 1);
        files.clearFaults();
        tickAt(round * 20);
        tickAt(round * 20 + 1);
        EXPECT_EQ(desktop.count(NoticeCause::AppendsRecovered), round);
    }
    EXPECT_EQ(desktop.shown.size(), 4u);
    EXPECT_EQ(told.lines.size(), 4u);
    // The Japanese text, with the reason inside it.
    ASSERT_EQ(desktop.texts.size(), 4u);
    EXPECT_NE(desktop.texts[0].find("記録を書き込めません ("), std::string::npos)
        << desktop.texts[0];
    EXPECT_NE(desktop.texts[0].find("Permission denied"), std::string::npos) << desktop.texts[0];
    EXPECT_EQ(desktop.texts[1], troubleRecoveredText());

    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    tickAt(50);
    EXPECT_EQ(controller.requestClose(CloseRequest::Window), CloseOutcome::Ended);
    EXPECT_EQ(desktop.count(NoticeCause::RecordsLost), 1);
    EXPECT_EQ(desktop.texts.back(), recordsLostText(*controller.trouble()));
    EXPECT_EQ(told.lines.size(), desktop.shown.size());
}

// Lines set aside are one notice per refresh that set them aside, with how many and where the
// backup is; a refresh that sets none aside says nothing.
TEST_F(ControllerWithNoticesTest, LinesSetAsideAreANoticeWithTheirNumberAndTheBackup)
{
    test::writeFile(inAppFolder(folder, kLogFileName),
                    "2024020309000\r\nnot a record\r\nnor this\r\n");
    Controller controller(servicesWithBoard(), window);
    ASSERT_TRUE(controller.start());
    ASSERT_EQ(desktop.count(NoticeCause::LinesSetAside), 1);
    EXPECT_NE(desktop.texts[0].find("2 行"), std::string::npos) << desktop.texts[0];
    EXPECT_NE(desktop.texts[0].find(inAppFolder(folder, kLogBackupFileName)), std::string::npos)
        << desktop.texts[0];
    ASSERT_EQ(told.lines.size(), 1u);
    EXPECT_NE(told.lines[0].find("2 lines that were not records"), std::string::npos);
    controller.refresh();
    EXPECT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(told.lines.size(), 1u);
}

// Nothing is told when every record lands, nor for the records a refresh holds back.
TEST_F(ControllerTest, RecordsHeldByARefreshAreNoTrouble)
{
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    window.duringNextYield = [&] { tickAt(5); };
    controller.refresh();
    tickAt(10);
    EXPECT_EQ(controller.requestClose(CloseRequest::Window), CloseOutcome::Ended);
    EXPECT_TRUE(told.lines.empty());
    EXPECT_EQ(window.trayTrouble, "");
    EXPECT_EQ(logText(), samplesAt({5, 10}));
}

TEST_F(ControllerTest, AFailedRefreshIsReportedAndRecordingGoesOn)
{
    files.fail(test::FileOp::Create, 0, "Kuvra.html", "No space left on device");
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    ASSERT_EQ(window.journal.size(), 3u);
    EXPECT_EQ(window.journal[2].rfind("refresh failed: ", 0), 0u) << window.journal[2];
    EXPECT_NE(window.journal[2].find("No space left on device"), std::string::npos);
    tickAt(5);
    EXPECT_EQ(logText(), samplesAt({5}));
    EXPECT_EQ(controller.lifecycle(), Lifecycle::Running);
}

// The window's close: No keeps the program running and recording; Yes ends it, the icon goes,
// the tick stops and the event loop is left.
TEST_F(ControllerTest, TheExitQuestionDecidesAClose)
{
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    window.journal.clear();
    window.answerYes = false;
    EXPECT_EQ(controller.requestClose(CloseRequest::Window), CloseOutcome::Refused);
    EXPECT_EQ(controller.lifecycle(), Lifecycle::Running);
    tickAt(5);
    EXPECT_EQ(logText(), samplesAt({5}));

    window.answerYes = true;
    EXPECT_EQ(controller.requestClose(CloseRequest::Window), CloseOutcome::Ended);
    EXPECT_EQ(window.journal, (Journal{"question", "question", "tray remove", "quit"}));
    EXPECT_EQ(controller.lifecycle(), Lifecycle::Unloaded);
    EXPECT_FALSE(controller.tickTimerActive());
    // Once ended, nothing is asked or ended again.
    EXPECT_EQ(controller.requestClose(CloseRequest::Window), CloseOutcome::Ended);
    controller.endOnRequest("SIGTERM");
    EXPECT_EQ(window.count("question"), 2);
    EXPECT_EQ(window.count("tray remove"), 1);
}

// Yes during a refresh: confirmed, and the end waits until the refresh job has ended, which
// then closes the window itself; the sample held by the refresh lands once.
TEST_F(ControllerTest, AConfirmedCloseDuringARefreshEndsWhenTheJobHasEnded)
{
    test::writeFile(folder + "/Kuvra.log", "2024020309001\r\n");
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    window.journal.clear();
    CloseOutcome inside = CloseOutcome::Ended;
    Lifecycle whileWaiting = Lifecycle::Created;
    window.duringNextYield = [&] {
        tickAt(5);
        inside = controller.requestClose(CloseRequest::Window);
        whileWaiting = controller.lifecycle();
    };
    controller.refresh();
    EXPECT_EQ(inside, CloseOutcome::Waiting);
    EXPECT_EQ(whileWaiting, Lifecycle::Confirmed);
    EXPECT_EQ(controller.lifecycle(), Lifecycle::Unloaded);
    EXPECT_EQ(window.journal, (Journal{"question", "tray remove", "quit", "close"}));
    EXPECT_EQ(logText(), "2024020309001\r\n" + samplesAt({5}));
}

// The session's end asks the question when the session lets it, and passes the answer back; it
// only lands the waiting records, as the session ends the program itself.
TEST_F(ControllerTest, TheSessionsEndAsksWhenItMayAndLeavesTheEndToTheSession)
{
    struct Case {
        const char* name;
        bool allows;
        bool yes;
        CloseOutcome outcome;
        int questions, released, cancelled;
        Lifecycle after;
    };
    const Case cases[] = {
        {"asked, Yes", true, true, CloseOutcome::Waiting, 1, 1, 0, Lifecycle::Confirmed},
        {"asked, No", true, false, CloseOutcome::Refused, 1, 1, 1, Lifecycle::Running},
        {"not allowed to ask", false, false, CloseOutcome::Waiting, 0, 0, 0, Lifecycle::Running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir here;
        folder = here.path();
        window.journal.clear();
        Controller controller(services(), window);
        ASSERT_TRUE(controller.start());
        files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
        tickAt(5);  // waits in memory
        window.answerYes = c.yes;
        FakeSession session(c.allows);
        EXPECT_EQ(controller.requestClose(CloseRequest::SessionEnd, &session), c.outcome);
        EXPECT_EQ(window.count("question"), c.questions);
        EXPECT_EQ(session.released, c.released);
        EXPECT_EQ(session.cancelled, c.cancelled);
        EXPECT_EQ(controller.lifecycle(), c.after);
        EXPECT_EQ(window.count("tray remove"), 0);
        EXPECT_EQ(logText(), c.outcome == CloseOutcome::Refused ? "" : samplesAt({5}));
        // The session's die then ends it without a second question.
        EXPECT_EQ(controller.requestClose(CloseRequest::Quit), CloseOutcome::Ended);
        EXPECT_EQ(window.count("question"), c.questions);
        EXPECT_EQ(logText(), samplesAt({5}));
    }
}

// A termination request ends the program without the question, leaving every loop (a box's
// too), says so, and lets the folder go before it returns.
TEST_F(ControllerTest, ATerminationRequestEndsWithoutTheQuestion)
{
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    window.journal.clear();
    files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
    tickAt(5);
    controller.endOnRequest("SIGTERM");
    EXPECT_EQ(window.journal, (Journal{"tray remove", "quit", "quit every loop"}));
    EXPECT_EQ(told.lines.back(), "ending on SIGTERM");
    EXPECT_EQ(logText(), samplesAt({5}));
    EXPECT_TRUE(controller.unloaded());
    // The process may end as the request returns: the folder is already let go, once.
    EXPECT_EQ(releases, 1);
    controller.endOnRequest("log-off");
    EXPECT_EQ(releases, 1);
}

// Records lost at an end the system asked for (the session's end, a signal) are said in a line,
// never in a notice that the user would have to answer while the system waits to end.
TEST_F(ControllerWithNoticesTest, RecordsLostAtARequestedEndAreALineNotANotice)
{
    Controller controller(servicesWithBoard(), window);
    ASSERT_TRUE(controller.start());
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    tickAt(5);
    controller.endOnRequest("shut-down");
    EXPECT_EQ(desktop.count(NoticeCause::RecordsLost), 0);
    ASSERT_TRUE(controller.trouble().has_value());
    EXPECT_EQ(told.lines.back(), recordsLostLine(*controller.trouble()));
    EXPECT_TRUE(controller.unloaded());
}

// The display is gone: the held records get their last try and the folder is let go, the
// window untouched; a copy that never started does nothing.
TEST_F(ControllerTest, AtTheProcessExitTheHeldRecordsAreWrittenAndTheFolderLetGo)
{
    {
        Controller controller(services(), window);
        controller.endAtProcessExit();
        EXPECT_EQ(releases, 0);
        EXPECT_TRUE(told.lines.empty());
    }
    Controller controller(services(), window);
    ASSERT_TRUE(controller.start());
    window.journal.clear();
    files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
    tickAt(5);
    told.lines.clear();
    controller.endAtProcessExit();
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(window.journal.empty());
    EXPECT_EQ(told.lines, std::vector<std::string>{
                              "ending as the display is gone; the held records are written"});
    EXPECT_EQ(logText(), samplesAt({5}));
    controller.endAtProcessExit();
    EXPECT_EQ(releases, 1);
}

}  // namespace
}  // namespace kuvra

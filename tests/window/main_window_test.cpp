// The window with fakes for every system service: start-up, layout, hiding and restoring,
// closing, and events that arrive in the middle of a refresh.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/qt/tray_icon.h"
#include "support/desktop_fakes.h"
#include "support/fake_timers.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "window/main_window.h"

namespace kuvra {
namespace {

using test::exists;
using test::readFile;

const QString kCaption = QStringLiteral("Kuvra 1.0");
const QString kExitQuestion = QString::fromUtf8(
    "Kuvraを終了すると、PCの状態が記録されません。Kuvraを終了してもよろしいですか？");
// The due second 09:05:00 of 3 February 2024: every onTick records.
const std::string kSample = "2024020309050\r\n";

// The test's moved time, which also tells each reading of it: during a refresh the window reads
// it at every yield point of the job.
class YieldPointTimers final : public TimerSource {
public:
    std::chrono::milliseconds monotonicNow() const override
    {
        if (onRead)
            onRead();
        return moved.monotonicNow();
    }
    std::unique_ptr<Timer> makeTimer(std::function<void()> fired) override
    {
        return moved.makeTimer(std::move(fired));
    }
    void advance(std::chrono::milliseconds by) { moved.advance(by); }

    std::function<void()> onRead;

private:
    test::FakeTimerSource moved;
};

class MainWindowTest : public testing::Test, protected test::FakeDesktop {
protected:
    void SetUp() override
    {
        form = std::make_unique<MainWindow>(services);
        // The test decides when a tick happens.
        form->tickTimer()->stop();
    }

    QString path(const char* name) const
    {
        return QString::fromStdString(dir.path()) + QLatin1Char('/') + QLatin1String(name);
    }
    std::string logText() const
    {
        return exists(dir.file("Kuvra.log")) ? readFile(dir.file("Kuvra.log")) : std::string();
    }
    int questions() const
    {
        int n = 0;
        for (const auto& m : messages.shown)
            n += m.kind == QLatin1String("question") ? 1 : 0;
        return n;
    }
    // Runs `step` from the event loop, that is inside the next yield of a running refresh.
    void duringNextYield(std::function<void()> step)
    {
        QTimer::singleShot(0, form.get(), std::move(step));
    }

    test::TempDir dir;
    test::FakeClock clock{{2024, 2, 3, 9, 5, 0}};
    YieldPointTimers timers;  // stands still unless a test moves it
    test::FakeScreenSaver screenSaver;
    test::FaultyFileSystem files{nativeFileSystem()};
    // The lines the program told on the terminal.
    std::vector<std::string> told;
    DesktopServices services{clock,
                             timers,
                             files,
                             screenSaver,
                             instance,
                             tray,
                             messages,
                             activation,
                             panes,
                             [this] { return QString::fromStdString(dir.path()); },
                             [this](const std::string& line) { told.push_back(line); }};
    std::unique_ptr<MainWindow> form;
};

// Run once at every resolution below with Qt's own scaling off (QT_ENABLE_HIGHDPI_SCALING=0,
// QT_FONT_DPI; see tests/window/CMakeLists.txt): the window is laid out in twips, so each
// resolution gives other pixels, and the icon must bring the window back at every one.
class AtTheScreensResolution : public MainWindowTest {
protected:
    int dpi() const { return form->logicalDpiX(); }
};

TEST_F(AtTheScreensResolution, IsTheResolutionTheRunAskedFor)
{
    // Without a resolution asked for, the offscreen screen's own: 96 dpi.
    const QByteArray expected = qgetenv("KUVRA_EXPECT_DPI");
    EXPECT_EQ(dpi(), expected.isEmpty() ? 96 : expected.toInt());
}

TEST_F(AtTheScreensResolution, BothPressesOnTheIconRestoreTheHiddenWindow)
{
    ASSERT_TRUE(form->start());
    form->show();
    for (TrayActivation press : {TrayActivation::LeftPress, TrayActivation::RightPress}) {
        SCOPED_TRACE(press == TrayActivation::LeftPress ? "left" : "right");
        form->setWindowState(Qt::WindowMinimized);
        EXPECT_FALSE(form->isVisible()) << dpi() << " dpi";
        journal.clear();
        tray.activate(press);
        EXPECT_TRUE(form->isVisible()) << dpi() << " dpi";
        EXPECT_EQ(form->windowState(), Qt::WindowNoState);
        EXPECT_EQ(journal, test::Journal{QStringLiteral("activate ") + kCaption});
    }
}

struct LayoutCase {
    int dpi;
    QSize window;
    QRect refreshButton;
    int chartPaneTop;
    QRect stripPane;
};

// The designed sizes in twips (a window of 10260 x 6930, the button 1575 x 375, the chart pane
// 360 down, the strip pane 1560 across, 6015 x 375) in whole pixels of each resolution.
TEST_F(AtTheScreensResolution, TheWindowAndItsControlsKeepTheirDesignedSizes)
{
    const LayoutCase cases[] = {
        {96, {684, 462}, {0, 0, 105, 25}, 24, {104, 0, 401, 25}},
        {120, {855, 578}, {0, 0, 131, 31}, 30, {130, 0, 501, 31}},
        {125, {891, 602}, {0, 0, 137, 33}, 31, {135, 0, 522, 33}},
        {144, {1026, 693}, {0, 0, 158, 38}, 36, {156, 0, 602, 38}},
        {192, {1368, 924}, {0, 0, 210, 50}, 48, {208, 0, 802, 50}},
    };
    const LayoutCase* at = nullptr;
    for (const LayoutCase& c : cases)
        at = c.dpi == dpi() ? &c : at;
    ASSERT_NE(at, nullptr) << "no case for " << dpi() << " dpi";
    EXPECT_EQ(form->size(), at->window);
    EXPECT_EQ(form->refreshButton()->geometry(), at->refreshButton);
    EXPECT_EQ(form->chartPane()->pos(), QPoint(0, at->chartPaneTop));
    EXPECT_EQ(form->stripPane()->geometry(), at->stripPane);
    // The strip pane keeps its size in twips whatever the pixels.
    EXPECT_DOUBLE_EQ(form->stripPane()->widthTwips(), 6015);
    EXPECT_DOUBLE_EQ(form->stripPane()->heightTwips(), 375);
}

// The pane's margins are in twips: 100 across and 1200 down at every resolution.
TEST_F(AtTheScreensResolution, TheChartPaneFollowsTheOuterSizeAndTheRestStays)
{
    form->show();
    const QRect strip = form->stripPane()->geometry();
    const double twipsPerPixel = 1440.0 / dpi();
    // An outer size of 600 x 200 pixels, whatever the frame adds to the client area.
    const QSize frame = form->frameGeometry().size() - form->size();
    form->resize(QSize(600, 200) - frame);
    ASSERT_EQ(form->frameGeometry().size(), QSize(600, 200));
    EXPECT_DOUBLE_EQ(form->chartPane()->widthTwips(), 600 * twipsPerPixel - 100);
    EXPECT_DOUBLE_EQ(form->chartPane()->heightTwips(), 200 * twipsPerPixel - 1200);
    EXPECT_EQ(form->stripPane()->geometry(), strip);

    form->resize(QSize(6, 40) - frame);  // below both margins at every resolution here
    ASSERT_EQ(form->frameGeometry().size(), QSize(6, 40));
    EXPECT_DOUBLE_EQ(form->chartPane()->heightTwips(), 0);  // clamped, never negative
    EXPECT_DOUBLE_EQ(form->chartPane()->widthTwips(), 0);
}

TEST_F(MainWindowTest, TheControlsAreTheDesignedOnes)
{
    EXPECT_EQ(form->windowTitle(), kCaption);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(224, 224, 224));
    EXPECT_EQ(form->refreshButton()->text(), QString::fromUtf8("最新の情報に更新"));
    EXPECT_EQ(panes.roles, (std::vector<PaneRole>{PaneRole::Chart, PaneRole::Strip}));
    // Tab order: chart pane, button, strip pane.
    EXPECT_EQ(form->chartPane()->nextInFocusChain(), form->refreshButton());
    EXPECT_EQ(form->refreshButton()->nextInFocusChain(), form->stripPane());
}

// Left to the event loop, the tick timer runs from the window's creation and records the due
// second by itself, once: the clock standing still, that second never comes again.
TEST_F(MainWindowTest, TheTickTimerRunsFromCreationAndRecordsTheDueSecondOnce)
{
    MainWindow fresh(services);
    ASSERT_TRUE(fresh.start());
    const auto runEventsFor = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    };
    runEventsFor(5000, [&] { return logText() == kSample; });
    EXPECT_EQ(logText(), kSample);
    runEventsFor(1500, [] { return false; });
    EXPECT_EQ(logText(), kSample);
    EXPECT_EQ(screenSaver.queries, 1);
}

// A folder that takes files only later (a full home had no room for it) gets its chart at the
// first slot that finds it ready, with the records that waited; a folder ready from the start
// gets no refresh of that kind at its slots.
TEST_F(MainWindowTest, AFolderReadyOnlyLaterGetsItsChartAtTheSlotThatFindsItReady)
{
    struct Case {
        const char* name;
        int readyFromAsk;      // the first answer "ready" (1: at start-up)
        int chartsAtTheSlots;  // the chart pane sent to the page after start-up
    };
    const Case cases[] = {{"ready from the start", 1, 0}, {"ready at the second slot", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        const std::string folder = home.path() + "/kuvra";
        int asked = 0;
        services.applicationFolder = [&] { return QString::fromStdString(folder); };
        services.applicationFolderReady = [&] {
            if (++asked < c.readyFromAsk)
                return false;
            std::filesystem::create_directories(folder);
            return true;
        };
        MainWindow window(services);
        window.tickTimer()->stop();
        ASSERT_TRUE(window.start());
        journal.clear();
        const auto charts = [&] {
            int n = 0;
            for (const QString& entry : journal)
                n += entry == QStringLiteral("chartPane ") + QString::fromStdString(folder) +
                                  QStringLiteral("/Kuvra.html#latest")
                         ? 1
                         : 0;
            return n;
        };
        for (const int minute : {5, 10}) {
            clock.set({2024, 2, 3, 9, minute, 0});
            window.onTick();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(charts(), c.chartsAtTheSlots);
        EXPECT_TRUE(exists(folder + "/Kuvra.html"));
        // The log as the refresh left it: the records of both slots, the first one held.
        EXPECT_EQ(readFile(folder + "/Kuvra.log"), "2024020309050\r\n2024020309100\r\n");
        services.applicationFolderReady = {};
    }
}

TEST_F(MainWindowTest, StartUpRunsItsStepsInOrderAndShowsTheChart)
{
    ASSERT_TRUE(form->start());

    const test::Journal expected{
        QStringLiteral("instance test"),
        QStringLiteral("tray add"),
        QStringLiteral("chartPane about:blank"),
        QStringLiteral("stripPane ") + MainWindow::stripUrl(),
        QStringLiteral("chartPane ") + path("Kuvra.html") + QStringLiteral("#latest"),
    };
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(exists(dir.file("Kuvra.html")));
    EXPECT_TRUE(exists(dir.file("Kuvra.swp")));
    EXPECT_TRUE(exists(dir.file("Kuvra.log")));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(MainWindow::stripUrl().endsWith(QStringLiteral("/007/gear.shtml")));
}

TEST_F(MainWindowTest, StartUpShowsTheWindowsIconWithTheTitleAsItsTip)
{
    ASSERT_TRUE(form->start());
    EXPECT_TRUE(tray.visible);
    EXPECT_EQ(tray.toolTip, kCaption);
    // The icon is compiled into the program.
    ASSERT_FALSE(tray.shownIcon.isNull());
    EXPECT_FALSE(tray.shownIcon.pixmap(32, 32).isNull());
}

TEST_F(MainWindowTest, WithoutANotificationAreaStartUpStillCompletes)
{
    tray.available = false;
    ASSERT_TRUE(form->start());
    EXPECT_TRUE(exists(dir.file("Kuvra.html")));
    EXPECT_EQ(journal.last(),
              QStringLiteral("chartPane ") + path("Kuvra.html") + QStringLiteral("#latest"));
}

TEST_F(MainWindowTest, ASecondCopyShowsItsMessageAndWritesNothing)
{
    instance.another = true;
    EXPECT_FALSE(form->start());

    EXPECT_EQ(journal, (test::Journal{QStringLiteral("instance test"),
                                      QStringLiteral("message information")}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Kuvra"));
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf8("既に起動されています"));
    // Even a due tick of this copy records nothing.
    form->onTick();
    EXPECT_EQ(screenSaver.queries, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, OtherIconEventsDoNothing)
{
    ASSERT_TRUE(form->start());
    form->show();
    form->setWindowState(Qt::WindowMinimized);
    journal.clear();
    for (TrayActivation other :
         {TrayActivation::MiddlePress, TrayActivation::DoubleClick, TrayActivation::Other})
        tray.activate(other);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(MainWindowTest, APressOnTheIconReturnsAMaximisedWindowToNormal)
{
    ASSERT_TRUE(form->start());
    form->show();
    form->setWindowState(Qt::WindowMaximized);
    tray.activate(TrayActivation::LeftPress);
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, WithoutATrayIconMinimisingNeverLosesTheWindow)
{
    tray.available = false;
    ASSERT_TRUE(form->start());
    form->show();
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, AMouseMoveOverTheBackgroundIsNotTakenForAnIconPress)
{
    ASSERT_TRUE(form->start());
    form->show();
    form->setWindowState(Qt::WindowMaximized);
    journal.clear();
    // Pixel column 513 of the top row, right of the strip pane: bare background.
    const QPointF at(513, 10);
    ASSERT_EQ(form->childAt(at.toPoint()), nullptr);
    QMouseEvent move(QEvent::MouseMove, at, form->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &move);
    EXPECT_EQ(form->windowState(), Qt::WindowMaximized);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(MainWindowTest, AnsweringNoKeepsTheProgramRunningAndRecording)
{
    ASSERT_TRUE(form->start());
    form->show();
    messages.answerYes = false;
    EXPECT_FALSE(form->close());
    ASSERT_EQ(questions(), 1);
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("Kuvra"));
    EXPECT_EQ(messages.shown.back().text, kExitQuestion);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->unloaded());
    EXPECT_TRUE(tray.visible);
    form->onTick();
    EXPECT_EQ(logText(), kSample);
}

TEST_F(MainWindowTest, AnsweringYesRemovesTheIconAndEnds)
{
    ASSERT_TRUE(form->start());
    form->show();
    messages.answerYes = true;
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(tray.visible);
    EXPECT_EQ(journal.count(QStringLiteral("tray remove")), 1);
    EXPECT_FALSE(form->tickTimer()->isActive());
}

TEST_F(MainWindowTest, ASampleAndAClickDuringARefreshAreBothKept)
{
    ASSERT_TRUE(form->start());
    journal.clear();
    std::string logInsideRefresh = "not run";
    duringNextYield([&] {
        form->onTick();                  // a due tick while the log is being rewritten
        logInsideRefresh = logText();    // held back, not appended under the refresh
        form->refreshButton()->click();  // a second refresh is asked for
    });
    form->runRefresh();

    EXPECT_EQ(logInsideRefresh, "");
    EXPECT_EQ(screenSaver.queries, 1);
    // The click ran the refresh once more after the first, which then read the held sample.
    const QString chart =
        QStringLiteral("chartPane ") + path("Kuvra.html") + QStringLiteral("#latest");
    EXPECT_EQ(journal, (test::Journal{chart, chart}));
    EXPECT_EQ(logText(), kSample);
    EXPECT_NE(readFile(dir.file("Kuvra.html"))
                  .find("<td><img src=0.gif width=2 height=12 alt=09:05></td>"),
              std::string::npos);
    EXPECT_TRUE(messages.shown.empty());
}

// The exit question answered during a refresh, with a sample due just before it. Yes cancels the
// refresh job, which leaves the log alone and lands the held sample; the window ends once the
// job has ended. No lets the refresh run to its end, which shows the chart and appends the
// sample after the replaced log. Either way the sample is in the log once.
struct AnswerDuringRefresh {
    const char* name;
    bool yes;
    bool ends;          // the program unloaded and the window gone
    bool chartShown;    // the refresh ran to its end and told the chart pane
    bool closedAtOnce;  // close() returned true from inside the refresh
};

class AnsweringDuringARefresh : public MainWindowTest,
                                public testing::WithParamInterface<AnswerDuringRefresh> {};

TEST_P(AnsweringDuringARefresh, EndsOrFinishesAndKeepsTheHeldSampleOnce)
{
    const AnswerDuringRefresh& c = GetParam();
    test::writeFile(dir.file("Kuvra.log"), "2024020309001\r\n");
    ASSERT_TRUE(form->start());
    form->show();
    journal.clear();
    messages.answerYes = c.yes;
    bool closedAtOnce = true;
    bool unloadedInside = true;
    duringNextYield([&] {
        form->onTick();
        closedAtOnce = form->close();
        unloadedInside = form->unloaded();  // a close only cancels the job
    });
    form->runRefresh();

    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(closedAtOnce, c.closedAtOnce);
    EXPECT_FALSE(unloadedInside);
    EXPECT_EQ(form->unloaded(), c.ends);
    EXPECT_EQ(form->isVisible(), !c.ends);
    EXPECT_EQ(tray.visible, !c.ends);
    EXPECT_EQ(journal.count(QStringLiteral("tray remove")), c.ends ? 1 : 0);
    EXPECT_EQ(journal.contains(QStringLiteral("chartPane ") + path("Kuvra.html") +
                               QStringLiteral("#latest")),
              c.chartShown);
    EXPECT_EQ(logText(), "2024020309001\r\n" + kSample);
    EXPECT_TRUE(messages.shown.size() == 1u);  // the question, no warning
}

INSTANTIATE_TEST_SUITE_P(YesAndNo, AnsweringDuringARefresh,
                         testing::Values(AnswerDuringRefresh{"Yes", true, true, false, false},
                                         AnswerDuringRefresh{"No", false, false, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The yield rule on the moved clock: during a refresh the window's events run at its first yield
// point, and again only once 2 ms have passed on the timer source.
TEST_F(MainWindowTest, DuringARefreshEventsRunAgainOnlyOnceTwoMillisecondsHavePassed)
{
    ASSERT_TRUE(form->start());
    struct Case {
        int movedMs;  // at the first yield point
        bool runsAgainInside;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{50, true}}) {
        bool refreshing = true;
        bool first = false;
        bool again = false;
        duringNextYield([&] {
            first = refreshing;
            timers.advance(std::chrono::milliseconds(c.movedMs));
            QTimer::singleShot(0, form.get(), [&] { again = refreshing; });
        });
        form->runRefresh();
        refreshing = false;
        QCoreApplication::processEvents();
        EXPECT_TRUE(first) << c.movedMs << " ms";
        EXPECT_EQ(again, c.runsAgainInside) << c.movedMs << " ms";
    }
}

// A close that arrives while the clock stands still waits for the interval, then ends the
// program at the next yield point: the refresh stops there and the window goes.
TEST_F(MainWindowTest, ACloseDuringARefreshIsTakenOnceTheClockHasMoved)
{
    test::writeFile(dir.file("Kuvra.log"), "2024020309001\r\n");
    ASSERT_TRUE(form->start());
    form->show();
    messages.answerYes = true;
    int yieldPointsAfterPost = 0;
    duringNextYield([&] {
        // The close is posted, not sent: it waits for the next turn of the events.
        QCoreApplication::postEvent(form.get(), new QCloseEvent);
        timers.onRead = [&] {
            if (++yieldPointsAfterPost == 3)
                timers.advance(std::chrono::milliseconds(2));
        };
    });
    form->runRefresh();
    timers.onRead = nullptr;
    // Taken at the yield point the clock moved at, the first with 2 ms passed; the job stopped
    // there.
    EXPECT_EQ(yieldPointsAfterPost, 3);
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(logText(), "2024020309001\r\n");  // cancelled: the log as it was
}

// The application's quitting as Qt announces it, whoever asked for it.
void announceQuit()
{
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                          Qt::DirectConnection));
}

// What a session manager's die turns into; Qt then closes the windows.
void sendQuitEvent()
{
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

struct QuitCase {
    const char* how;
    void (*quit)();
    bool closesTheWindow;
};

// However the quit arrives, it ends the program without the question: the icon goes, the timer
// stops and the sample that was waiting lands; a close afterwards ends nothing twice.
TEST_F(MainWindowTest, AQuitEndsWithoutAskingAndLandsTheWaitingSample)
{
    const QuitCase cases[] = {
        {"the application announces its quit", announceQuit, false},
        {"told to quit from outside", sendQuitEvent, true},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.how);
        form.reset();
        form = std::make_unique<MainWindow>(services);
        form->tickTimer()->stop();
        messages.shown.clear();
        ASSERT_TRUE(form->start());
        form->show();
        files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
        form->onTick();  // the append fails: the sample waits in memory
        const std::string compacted = logText();
        files.clearFaults();
        c.quit();

        EXPECT_EQ(questions(), 0);
        EXPECT_EQ(form->lifecycle(), MainWindow::Lifecycle::Unloaded);
        EXPECT_FALSE(tray.visible);
        EXPECT_FALSE(form->tickTimer()->isActive());
        EXPECT_EQ(form->isVisible(), !c.closesTheWindow);
        EXPECT_EQ(logText(), compacted + kSample);
        journal.clear();
        EXPECT_TRUE(form->close());
        EXPECT_EQ(questions(), 0);
        EXPECT_FALSE(journal.contains(QStringLiteral("tray remove")));
    }
}

TEST_F(MainWindowTest, QuittingDuringARefreshStopsItAndKeepsTheHeldSample)
{
    test::writeFile(dir.file("Kuvra.log"), "2024020309001\r\n");
    ASSERT_TRUE(form->start());
    form->show();
    std::string logAtQuit = "not run";
    duringNextYield([&] {
        form->onTick();  // held: the refresh has the log
        announceQuit();
        logAtQuit = logText();
    });
    form->runRefresh();

    EXPECT_EQ(questions(), 0);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(tray.visible);
    // The held sample landed at the quit, and the stopped refresh did not copy over it.
    EXPECT_EQ(logAtQuit, "2024020309001\r\n" + kSample);
    EXPECT_EQ(logText(), "2024020309001\r\n" + kSample);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, ALifecycleFromCreationToUnload)
{
    EXPECT_EQ(form->lifecycle(), MainWindow::Lifecycle::Created);
    ASSERT_TRUE(form->start());
    EXPECT_EQ(form->lifecycle(), MainWindow::Lifecycle::Running);
    form->show();
    messages.answerYes = false;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(form->lifecycle(), MainWindow::Lifecycle::Running);
    // Yes during a refresh: confirmed, and the end waits until the refresh job has ended.
    messages.answerYes = true;
    MainWindow::Lifecycle whileWaiting = MainWindow::Lifecycle::Created;
    bool closedAtOnce = true;
    duringNextYield([&] {
        closedAtOnce = form->close();
        whileWaiting = form->lifecycle();
    });
    form->runRefresh();
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(whileWaiting, MainWindow::Lifecycle::Confirmed);
    EXPECT_EQ(form->lifecycle(), MainWindow::Lifecycle::Unloaded);
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(journal.count(QStringLiteral("tray remove")), 1);
}

TEST_F(MainWindowTest, AFailedRefreshIsReportedAndRecordingGoesOn)
{
    files.fail(test::FileOp::Create, 0, "Kuvra.html", "No space left on device");
    ASSERT_TRUE(form->start());

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Kuvra"));
    EXPECT_TRUE(
        messages.shown[0].text.startsWith(QString::fromUtf8("グラフを更新できませんでした。")));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("No space left on device")))
        << messages.shown[0].text.toStdString();

    form->onTick();
    EXPECT_EQ(logText(), kSample);
    EXPECT_FALSE(form->unloaded());
}

// A log that refuses records (here every append fails, as on a read-only log) is told while it
// can be mended: one line at the first failure, the icon's tip with how many wait and why for
// as long as it lasts, one line when the log takes them again, and a new failure after that
// told again.
TEST_F(MainWindowTest, ALogThatTakesNoRecordsIsToldOnceAndItsRecoveryToo)
{
    ASSERT_TRUE(form->start());
    const std::string compacted = logText();
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    form->onTick();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Permission denied"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("1 record waits"), std::string::npos) << told[0];
    EXPECT_TRUE(tray.toolTip.startsWith(kCaption + QLatin1Char('\n')))
        << tray.toolTip.toStdString();
    EXPECT_TRUE(tray.toolTip.contains(QString::fromUtf8("1 件が待っています")))
        << tray.toolTip.toStdString();
    EXPECT_TRUE(tray.toolTip.contains(QStringLiteral("Permission denied")));

    form->onTick();
    form->onTick();
    EXPECT_EQ(told.size(), 1u);  // still failing: no new line
    EXPECT_TRUE(tray.toolTip.contains(QString::fromUtf8("3 件が待っています")))
        << tray.toolTip.toStdString();

    files.clearFaults();
    form->onTick();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("the log takes records again"), std::string::npos) << told[1];
    EXPECT_EQ(tray.toolTip, kCaption);
    EXPECT_EQ(logText(), compacted + kSample + kSample + kSample + kSample);
    form->onTick();
    EXPECT_EQ(told.size(), 2u);

    // Refused again after the recovery: told again, with the count begun anew.
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    form->onTick();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_NE(told[2].find("1 record waits"), std::string::npos) << told[2];
    EXPECT_TRUE(tray.toolTip.contains(QString::fromUtf8("1 件が待っています")))
        << tray.toolTip.toStdString();
}

// Records that still cannot be written when the program ends are told: how many, and why.
TEST_F(MainWindowTest, RecordsThatCannotBeWrittenAtTheEndAreToldWithTheirNumberAndWhy)
{
    ASSERT_TRUE(form->start());
    form->show();
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    form->onTick();
    form->onTick();
    messages.answerYes = true;
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(form->unloaded());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find("2 records could not be written"), std::string::npos) << told[1];
    EXPECT_NE(told[1].find("lost"), std::string::npos) << told[1];
    EXPECT_NE(told[1].find("Permission denied"), std::string::npos) << told[1];
}

// Nothing is told when every record lands, nor for the records a refresh holds back.
TEST_F(MainWindowTest, RecordsHeldByARefreshAreNoTrouble)
{
    ASSERT_TRUE(form->start());
    duringNextYield([&] { form->onTick(); });
    form->runRefresh();
    form->onTick();
    messages.answerYes = true;
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(tray.toolTip, kCaption);
}

// The real icon holds the tip it is given: what the notification area shows on hovering.
TEST_F(MainWindowTest, TheSystemTrayIconCarriesTheTroubleInItsTip)
{
    QtTrayIcon systemTray;
    DesktopServices withSystemTray{services.clock,
                                   services.timers,
                                   services.files,
                                   services.screenSaver,
                                   services.singleInstance,
                                   systemTray,
                                   services.messages,
                                   services.activation,
                                   services.panes,
                                   services.applicationFolder,
                                   services.tell};
    form.reset();
    MainWindow window(withSystemTray);
    window.tickTimer()->stop();
    ASSERT_TRUE(window.start());
    EXPECT_EQ(systemTray.toolTip(), kCaption);
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    window.onTick();
    EXPECT_TRUE(systemTray.toolTip().contains(QString::fromUtf8("記録を書き込めません")))
        << systemTray.toolTip().toStdString();
    EXPECT_EQ(systemTray.toolTip(), window.trayToolTip());
    files.clearFaults();
    window.onTick();
    EXPECT_EQ(systemTray.toolTip(), kCaption);
}

}  // namespace
}  // namespace kuvra

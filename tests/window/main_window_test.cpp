// The window with its controller and fakes for every system service: start-up as the window
// shows it, layout, hiding and restoring, the desktop's ways to close and quit, and events that
// arrive in the middle of a refresh. The controller's own rules are tested without a window in
// tests/app/controller_test.cpp.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <QTest>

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
// The due second 09:05:00 of 3 February 2024, where the fixture's clock stands.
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
    void SetUp() override { makeProgram(); }
    void makeProgram()
    {
        program.reset();
        program = std::make_unique<DesktopProgram>(services);
        form = &program->window();
    }
    Controller& controller() { return program->controller(); }
    // The tick timer fires with the clock at 09:mm:00 (it stands still unless a test moves it):
    // the one-second timer is armed at most 1020 ms ahead.
    void tickAt(int minute = 5)
    {
        clock.set({2024, 2, 3, 9, minute, 0});
        timers.advance(std::chrono::milliseconds(1020));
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
        QTimer::singleShot(0, form, std::move(step));
    }

    test::TempDir dir;
    test::FakeClock clock{{2024, 2, 3, 9, 5, 0}};
    YieldPointTimers timers;  // stands still unless a test moves it
    test::FakeScreenSaver screenSaver;
    test::FaultyFileSystem files{nativeFileSystem()};
    // The lines the program told on the terminal.
    test::ToldLines told;
    DesktopServices services{clock,    timers,
                             files,    screenSaver,
                             instance, tray,
                             messages, activation,
                             panes,    [this] { return QString::fromStdString(dir.path()); },
                             &told};
    std::unique_ptr<DesktopProgram> program;
    MainWindow* form = nullptr;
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
    ASSERT_TRUE(controller().start());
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

TEST_F(MainWindowTest, StartUpRunsItsStepsInOrderAndShowsTheChart)
{
    ASSERT_TRUE(controller().start());

    const test::Journal expected{
        QStringLiteral("instance test"),
        QStringLiteral("tray add"),
        QStringLiteral("chartPane about:blank"),
        QStringLiteral("stripPane about:blank"),
        QStringLiteral("chartPane ") + path("Kuvra.html") + QStringLiteral("#latest"),
    };
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(exists(dir.file("Kuvra.html")));
    EXPECT_TRUE(exists(dir.file("Kuvra.swp")));
    EXPECT_TRUE(exists(dir.file("Kuvra.log")));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, TheStripLoadsTheAddressTheSettingsGiveAndNothingWithoutOne)
{
    const struct {
        std::function<QString()> setting;
        QString loaded;
    } cases[] = {
        {{}, QStringLiteral("about:blank")},
        {[] { return QString(); }, QStringLiteral("about:blank")},
        {[] { return QStringLiteral("https://example.org/007/gear.shtml"); },
         QStringLiteral("https://example.org/007/gear.shtml")},
    };
    for (const auto& c : cases) {
        services.stripAddress = c.setting;
        journal.clear();
        makeProgram();
        ASSERT_TRUE(controller().start());
        EXPECT_TRUE(journal.contains(QStringLiteral("stripPane ") + c.loaded))
            << journal.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(form->stripAddress(), c.loaded);
        program.reset();
    }
}

TEST_F(MainWindowTest, StartUpShowsTheWindowsIconWithTheTitleAsItsTip)
{
    ASSERT_TRUE(controller().start());
    EXPECT_TRUE(tray.visible);
    // The title, that recording is well, and today's time in use as the start-up refresh
    // counted it (an empty log: none yet).
    EXPECT_EQ(tray.toolTip, kCaption + QString::fromUtf8("\n記録しています\n今日の使用: "
                                                         "0時間0分 (09:05 の更新まで)"));
    // The icon is compiled into the program.
    ASSERT_FALSE(tray.shownIcon.isNull());
    EXPECT_FALSE(tray.shownIcon.pixmap(32, 32).isNull());
}

TEST_F(MainWindowTest, WithoutANotificationAreaStartUpStillCompletes)
{
    tray.available = false;
    ASSERT_TRUE(controller().start());
    EXPECT_TRUE(exists(dir.file("Kuvra.html")));
    EXPECT_EQ(journal.last(),
              QStringLiteral("chartPane ") + path("Kuvra.html") + QStringLiteral("#latest"));
}

TEST_F(MainWindowTest, ASecondCopyShowsItsMessageAndWritesNothing)
{
    instance.another = true;
    EXPECT_FALSE(controller().start());

    EXPECT_EQ(journal, (test::Journal{QStringLiteral("instance test"),
                                      QStringLiteral("message information")}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Kuvra"));
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf8("既に起動されています"));
    // Even a due tick of this copy records nothing.
    tickAt();
    EXPECT_EQ(screenSaver.queries, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, OtherIconEventsDoNothing)
{
    ASSERT_TRUE(controller().start());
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
    ASSERT_TRUE(controller().start());
    form->show();
    form->setWindowState(Qt::WindowMaximized);
    tray.activate(TrayActivation::LeftPress);
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, WithoutATrayIconMinimisingNeverLosesTheWindow)
{
    tray.available = false;
    ASSERT_TRUE(controller().start());
    form->show();
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, AMouseMoveOverTheBackgroundIsNotTakenForAnIconPress)
{
    ASSERT_TRUE(controller().start());
    form->show();
    form->setWindowState(Qt::WindowMaximized);
    journal.clear();
    // Pixel column 513 of the top row, right of the strip pane: bare background.
    const QPointF at(513, 10);
    ASSERT_EQ(form->childAt(at.toPoint()), nullptr);
    QMouseEvent move(QEvent::MouseMove, at, form->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(form, &move);
    EXPECT_EQ(form->windowState(), Qt::WindowMaximized);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(MainWindowTest, AnsweringNoKeepsTheProgramRunningAndRecording)
{
    ASSERT_TRUE(controller().start());
    form->show();
    messages.answerYes = false;
    EXPECT_FALSE(form->close());
    ASSERT_EQ(questions(), 1);
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("Kuvra"));
    EXPECT_EQ(messages.shown.back().text, kExitQuestion);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(controller().unloaded());
    EXPECT_TRUE(tray.visible);
    tickAt();
    EXPECT_EQ(logText(), kSample);
}

TEST_F(MainWindowTest, AnsweringYesRemovesTheIconAndEnds)
{
    ASSERT_TRUE(controller().start());
    form->show();
    messages.answerYes = true;
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(controller().unloaded());
    EXPECT_FALSE(tray.visible);
    EXPECT_EQ(journal.count(QStringLiteral("tray remove")), 1);
    EXPECT_FALSE(controller().tickTimerActive());
}

TEST_F(MainWindowTest, ASampleAndAClickDuringARefreshAreBothKept)
{
    ASSERT_TRUE(controller().start());
    journal.clear();
    std::string logInsideRefresh = "not run";
    duringNextYield([&] {
        tickAt();                        // a due tick while the log is being rewritten
        logInsideRefresh = logText();    // held back, not appended under the refresh
        form->refreshButton()->click();  // a second refresh is asked for
    });
    controller().refresh();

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
    ASSERT_TRUE(controller().start());
    form->show();
    journal.clear();
    messages.answerYes = c.yes;
    bool closedAtOnce = true;
    bool unloadedInside = true;
    duringNextYield([&] {
        tickAt();
        closedAtOnce = form->close();
        unloadedInside = controller().unloaded();  // a close only cancels the job
    });
    controller().refresh();

    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(closedAtOnce, c.closedAtOnce);
    EXPECT_FALSE(unloadedInside);
    EXPECT_EQ(controller().unloaded(), c.ends);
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
    ASSERT_TRUE(controller().start());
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
            QTimer::singleShot(0, form, [&] { again = refreshing; });
        });
        controller().refresh();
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
    ASSERT_TRUE(controller().start());
    form->show();
    messages.answerYes = true;
    int yieldPointsAfterPost = 0;
    duringNextYield([&] {
        // The close is posted, not sent: it waits for the next turn of the events.
        QCoreApplication::postEvent(form, new QCloseEvent);
        timers.onRead = [&] {
            if (++yieldPointsAfterPost == 3)
                timers.advance(std::chrono::milliseconds(2));
        };
    });
    controller().refresh();
    timers.onRead = nullptr;
    // Taken at the yield point the clock moved at, the first with 2 ms passed; the job stopped
    // there.
    EXPECT_EQ(yieldPointsAfterPost, 3);
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(controller().unloaded());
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
        makeProgram();
        messages.shown.clear();
        ASSERT_TRUE(controller().start());
        form->show();
        files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
        tickAt();  // the append fails: the sample waits in memory
        const std::string compacted = logText();
        files.clearFaults();
        c.quit();

        EXPECT_EQ(questions(), 0);
        EXPECT_EQ(controller().lifecycle(), Controller::Lifecycle::Unloaded);
        EXPECT_FALSE(tray.visible);
        EXPECT_FALSE(controller().tickTimerActive());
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
    ASSERT_TRUE(controller().start());
    form->show();
    std::string logAtQuit = "not run";
    duringNextYield([&] {
        tickAt();  // held: the refresh has the log
        announceQuit();
        logAtQuit = logText();
    });
    controller().refresh();

    EXPECT_EQ(questions(), 0);
    EXPECT_TRUE(controller().unloaded());
    EXPECT_FALSE(tray.visible);
    // The held sample landed at the quit, and the stopped refresh did not copy over it.
    EXPECT_EQ(logAtQuit, "2024020309001\r\n" + kSample);
    EXPECT_EQ(logText(), "2024020309001\r\n" + kSample);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, ALifecycleFromCreationToUnload)
{
    EXPECT_EQ(controller().lifecycle(), Controller::Lifecycle::Created);
    ASSERT_TRUE(controller().start());
    EXPECT_EQ(controller().lifecycle(), Controller::Lifecycle::Running);
    form->show();
    messages.answerYes = false;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(controller().lifecycle(), Controller::Lifecycle::Running);
    // Yes during a refresh: confirmed, and the end waits until the refresh job has ended.
    messages.answerYes = true;
    Controller::Lifecycle whileWaiting = Controller::Lifecycle::Created;
    bool closedAtOnce = true;
    duringNextYield([&] {
        closedAtOnce = form->close();
        whileWaiting = controller().lifecycle();
    });
    controller().refresh();
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(whileWaiting, Controller::Lifecycle::Confirmed);
    EXPECT_EQ(controller().lifecycle(), Controller::Lifecycle::Unloaded);
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(journal.count(QStringLiteral("tray remove")), 1);
}

TEST_F(MainWindowTest, AFailedRefreshIsReportedAndRecordingGoesOn)
{
    files.fail(test::FileOp::Create, 0, "Kuvra.html", "No space left on device");
    ASSERT_TRUE(controller().start());

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Kuvra"));
    EXPECT_TRUE(
        messages.shown[0].text.startsWith(QString::fromUtf8("グラフを更新できませんでした。")));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("No space left on device")))
        << messages.shown[0].text.toStdString();

    tickAt();
    EXPECT_EQ(logText(), kSample);
    EXPECT_FALSE(controller().unloaded());
}

// The real icon holds the tip it is given: what the notification area shows on hovering.
TEST_F(MainWindowTest, TheSystemTrayIconCarriesTheTroubleInItsTip)
{
    QtTrayIcon systemTray;
    DesktopServices withSystemTray{services.clock,          services.timers,
                                   services.files,          services.screenSaver,
                                   services.singleInstance, systemTray,
                                   services.messages,       services.activation,
                                   services.panes,          services.applicationFolder,
                                   services.lines};
    program.reset();
    DesktopProgram withIcon(withSystemTray);
    MainWindow& window = withIcon.window();
    ASSERT_TRUE(withIcon.controller().start());
    const QString wellTip = systemTray.toolTip();
    EXPECT_TRUE(wellTip.startsWith(kCaption + QString::fromUtf8("\n記録しています\n")))
        << wellTip.toStdString();
    files.fail(test::FileOp::Append, 0, "Kuvra.log", "Permission denied");
    tickAt(5);
    // The title, then the trouble below it: how many wait, and why.
    EXPECT_TRUE(systemTray.toolTip().startsWith(kCaption + QLatin1Char('\n')))
        << systemTray.toolTip().toStdString();
    EXPECT_TRUE(systemTray.toolTip().contains(QString::fromUtf8("記録を書き込めません")))
        << systemTray.toolTip().toStdString();
    EXPECT_TRUE(systemTray.toolTip().contains(QString::fromUtf8("1 件が待っています")));
    EXPECT_TRUE(systemTray.toolTip().contains(QStringLiteral("Permission denied")));
    EXPECT_EQ(systemTray.toolTip(), window.trayToolTip());
    EXPECT_TRUE(systemTray.toolTip().contains(QString::fromUtf8("今日の使用: ")));
    files.clearFaults();
    tickAt(10);
    EXPECT_EQ(systemTray.toolTip(), wellTip);
}

// Today's time in use in the tip follows each refresh: the slots in use of today's row, not
// those with the screen saver, nor yesterday's.
TEST_F(MainWindowTest, TheTipCarriesTodaysTimeInUseAsTheLatestRefreshCountedIt)
{
    const std::string seeded = "2024020208000\r\n"   // yesterday, in use
                               "2024020308000\r\n"   // 08:00 in use
                               "2024020308050\r\n"   // 08:05 in use
                               "2024020308101\r\n";  // 08:10 screen saver
    test::writeFile(dir.file("Kuvra.log"), seeded);
    clock.set({2024, 2, 3, 9, 7, 30});
    ASSERT_TRUE(controller().start());
    EXPECT_TRUE(
        tray.toolTip.endsWith(QString::fromUtf8("\n今日の使用: 0時間10分 (09:07 の更新まで)")))
        << tray.toolTip.toStdString();
    clock.set({2024, 2, 3, 10, 2, 0});
    test::writeFile(dir.file("Kuvra.log"), seeded + "2024020309000\r\n2024020309050\r\n");
    controller().refresh();
    EXPECT_TRUE(
        tray.toolTip.endsWith(QString::fromUtf8("\n今日の使用: 0時間20分 (10:02 の更新まで)")))
        << tray.toolTip.toStdString();
}

// F5 and Ctrl+R press the refresh button: each runs one refresh, which shows the chart again.
TEST_F(MainWindowTest, F5AndControlRPressTheRefreshButton)
{
    ASSERT_TRUE(controller().start());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    const QString chart =
        QStringLiteral("chartPane ") + path("Kuvra.html") + QStringLiteral("#latest");
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } presses[] = {{Qt::Key_F5, Qt::NoModifier}, {Qt::Key_R, Qt::ControlModifier}};
    for (const auto& press : presses) {
        journal.clear();
        int clicked = 0;
        const QMetaObject::Connection counting = QObject::connect(
            form->refreshButton(), &QPushButton::clicked, [&clicked] { ++clicked; });
        QTest::keyClick(form, press.key, press.modifiers);
        QObject::disconnect(counting);
        EXPECT_EQ(clicked, 1) << press.key;
        EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                                [&](const QString& entry) { return entry.startsWith(chart); }),
                  1)
            << press.key;
    }
    // The letter alone is typing, not a refresh.
    journal.clear();
    QTest::keyClick(form, Qt::Key_R);
    EXPECT_TRUE(journal.isEmpty()) << journal.join(QLatin1Char(',')).toStdString();
}

}  // namespace
}  // namespace kuvra

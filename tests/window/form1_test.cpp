// The window with fakes for every system service: start-up, layout, hiding and restoring,
// closing, and events that arrive in the middle of a refresh.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/twips.h"
#include "support/desktop_fakes.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "window/form1.h"

namespace kuvra {
namespace {

using test::exists;
using test::readFile;

const QString kCaption = QStringLiteral("Kuvra 1.0");
const QString kExitQuestion = QString::fromUtf8(
    "Kuvraを終了すると、PCの状態が記録されません。Kuvraを終了してもよろしいですか？");
// The due second 09:05:00 of 3 February 2024: every Timer1_Timer records.
const std::string kSample = "2024020309050\r\n";

// Each test gets a new window over fakes and an empty folder; the file system is the native one
// behind a wrapper that can be told to fail. Tests call Form_Load() themselves, so they can set up
// a fault, a missing tray or a second copy before start-up runs.
class Form1Test : public testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<Form1>(services);
        // The test decides when a tick happens.
        form->Timer1->stop();
    }

    QString path(const char* name) const
    {
        return QString::fromStdString(dir.path()) + QLatin1Char('/') + QLatin1String(name);
    }
    // A missing log and an empty one both give "", so a test that cares about the difference has
    // to check exists() as well.
    std::string logText() const
    {
        return exists(dir.file("Kuvra.log")) ? readFile(dir.file("Kuvra.log")) : std::string();
    }
    int px(double twips) const { return twipsToPixels(twips, form->twipsPerPixel()); }
    // Counts only the messages that ask something; warnings and information do not add to it.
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
        // The zero timer fires when events are next processed. Tests queue the step and then call
        // Command1_Click() directly, so the refresh's own yield is what runs it. The form is the
        // context object: if it is gone by then, the step is dropped.
        QTimer::singleShot(0, form.get(), std::move(step));
    }

    // Members are destroyed in reverse order: the window goes first, while its services still
    // exist, and the folder last. The journal stands before the fakes that are built on it.
    test::TempDir dir;
    test::Journal journal;
    // No test here moves the clock, so every tick sees the same due second.
    test::FakeClock clock{{2024, 2, 3, 9, 5, 0}};
    test::FakeScreenSaver screenSaver;
    test::FaultyFileSystem files{nativeFileSystem()};
    test::FakeInstance instance{journal};
    test::FakeTray tray{journal};
    test::FakeMessages messages{journal};
    test::FakeActivation activation{journal};
    test::FakePanes panes{journal};
    DesktopServices services{
        clock,      files, screenSaver,
        instance,   tray,  messages,
        activation, panes, [this] { return QString::fromStdString(dir.path()); }};
    std::unique_ptr<Form1> form;
};

// Left to the event loop, the one-second timer runs from the window's creation and records the
// due second by itself, once: the clock standing still, that second never comes again.
TEST_F(Form1Test, Timer1RunsFromCreationAndRecordsTheDueSecondOnce)
{
    // SetUp() stopped the fixture window's timer, so this test needs a second window whose timer
    // still runs.
    Form1 fresh(services);
    ASSERT_TRUE(fresh.Form_Load());
    // Processes events until `done` holds or `ms` have passed; a `done` that is never true makes
    // it a plain wait with events running.
    const auto runEventsFor = [](int ms, const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    };
    runEventsFor(5000, [&] { return logText() == kSample; });
    EXPECT_EQ(logText(), kSample);
    // 1500 ms is long enough for another tick of the one-second timer. Recording the same second
    // again would double the log's line.
    runEventsFor(1500, [] { return false; });
    EXPECT_EQ(logText(), kSample);
    EXPECT_EQ(screenSaver.queries, 1);
}

TEST_F(Form1Test, StartUpRunsItsStepsInOrderAndShowsTheChart)
{
    ASSERT_TRUE(form->Form_Load());

    // The order matters as much as the entries: the instance test precedes the tray icon, and the
    // chart pane is sent to the page last, after starting on about:blank.
    const test::Journal expected{
        QStringLiteral("instance test"),
        QStringLiteral("tray add"),
        QStringLiteral("WebBrowser1 about:blank"),
        QStringLiteral("WebBrowser2 ") + Form1::stripUrl(),
        QStringLiteral("WebBrowser1 ") + path("Kuvra.html") + QStringLiteral("#latest"),
    };
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(form->LogPath, path("Kuvra.log"));
    EXPECT_EQ(form->ChartPath, path("Kuvra.html"));
    EXPECT_EQ(form->SwapPath, path("Kuvra.swp"));
    EXPECT_TRUE(exists(dir.file("Kuvra.html")));
    EXPECT_TRUE(exists(dir.file("Kuvra.swp")));
    // No tick has happened yet, so the log exists after start-up even without a sample.
    EXPECT_TRUE(exists(dir.file("Kuvra.log")));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(Form1::stripUrl().endsWith(QStringLiteral("/007/gear.shtml")));
}

TEST_F(Form1Test, StartUpRegistersTheIconWithTheWindowsRecord)
{
    ASSERT_TRUE(form->Form_Load());
    const NotifyIconData& record = form->TrayIconData;
    EXPECT_EQ(record.cbSize, 89u);
    // The record's field has 32 bits, so the window id is cut to the same width before the
    // comparison.
    EXPECT_EQ(record.hWnd, static_cast<std::uint32_t>(form->winId()));
    EXPECT_EQ(record.uID, 1u);
    EXPECT_EQ(record.uFlags, 7u);
    EXPECT_EQ(record.uCallbackMessage, 512u);
    EXPECT_NE(record.hIcon, 0u);
    EXPECT_EQ(record.tip(), "Kuvra 1.0");
    // The tray must be handed exactly the bytes that the form keeps, since the same record is used
    // again to remove the icon.
    EXPECT_EQ(tray.added.bytes(), record.bytes());
    EXPECT_EQ(form->TrayResult, 1);
    // The icon is compiled into the program.
    ASSERT_FALSE(tray.addedIcon.isNull());
    EXPECT_FALSE(tray.addedIcon.pixmap(32, 32).isNull());
}

TEST_F(Form1Test, WithoutANotificationAreaStartUpStillCompletes)
{
    // Set before Form_Load(), because that is where the icon is added.
    tray.available = false;
    ASSERT_TRUE(form->Form_Load());
    EXPECT_EQ(form->TrayResult, 0);
    EXPECT_TRUE(exists(dir.file("Kuvra.html")));
    EXPECT_EQ(journal.last(),
              QStringLiteral("WebBrowser1 ") + path("Kuvra.html") + QStringLiteral("#latest"));
}

TEST_F(Form1Test, ASecondCopyShowsItsMessageAndWritesNothing)
{
    instance.another = true;
    EXPECT_FALSE(form->Form_Load());

    // The whole journal is compared, so a tray icon or a pane navigation in the second copy would
    // fail here too.
    EXPECT_EQ(journal, (test::Journal{QStringLiteral("instance test"),
                                      QStringLiteral("message information")}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Kuvra"));
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf8("既に起動されています"));
    // Even a due tick of this copy records nothing.
    form->Timer1_Timer();
    // The clock stands at a due second, so a running copy would have asked the screen saver; zero
    // queries shows that the tick stopped before that.
    EXPECT_EQ(screenSaver.queries, 0);
    // Not even an empty log or a swap file may appear, as the folder belongs to the first copy's
    // data.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_FALSE(form->isVisible());
}

TEST_F(Form1Test, TheWindowAndItsControlsHaveTheirDesignedPlaces)
{
    // The offscreen screen has 96 dots per inch: 15 twips a pixel.
    ASSERT_DOUBLE_EQ(form->twipsPerPixel(), 15);
    EXPECT_EQ(form->windowTitle(), kCaption);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(224, 224, 224));
    EXPECT_EQ(form->size(), QSize(684, 462));  // 10260 x 6930 twips
    EXPECT_EQ(form->Command1->text(), QString::fromUtf8("最新の情報に更新"));
    EXPECT_EQ(form->Command1->geometry(), QRect(0, 0, 105, 25));  // 1575 x 375 twips
    // The button covers rows 0 to 24, so the pane's first row overlaps the button's last one.
    EXPECT_EQ(form->WebBrowser1->pos(), QPoint(0, 24));           // top 360 twips
    EXPECT_EQ(form->WebBrowser2->geometry(), QRect(104, 0, 401, 25));
    // The pane reports twips while geometry() is in pixels: 401 x 15 = 6015, and 25 x 15 = 375 for
    // the height.
    EXPECT_DOUBLE_EQ(form->WebBrowser2->Width(), 6015);
    EXPECT_DOUBLE_EQ(form->WebBrowser2->Height(), 375);
    EXPECT_EQ(panes.roles, (std::vector<PaneRole>{PaneRole::Chart, PaneRole::Strip}));
    // Tab order: chart pane, button, strip pane.
    EXPECT_EQ(form->WebBrowser1->nextInFocusChain(), form->Command1);
    EXPECT_EQ(form->Command1->nextInFocusChain(), form->WebBrowser2);
}

TEST_F(Form1Test, TheChartPaneFollowsTheOuterSizeAndTheRestStays)
{
    // The pixel figures below hold only at this scale, so the test stops here on any other.
    ASSERT_DOUBLE_EQ(form->twipsPerPixel(), 15);
    form->show();
    // An outer size of 600 x 100 pixels, whatever the frame adds to the client area.
    const QSize frame = form->frameGeometry().size() - form->size();
    // resize() sets the client area, so the frame's share is taken off to reach the wanted outer
    // size.
    form->resize(QSize(600, 100) - frame);
    ASSERT_EQ(form->frameGeometry().size(), QSize(600, 100));
    // 9000 x 1500 twips outside, less the margins of 100 and 1200 twips.
    EXPECT_DOUBLE_EQ(form->WebBrowser1->Width(), 8900);
    EXPECT_DOUBLE_EQ(form->WebBrowser1->Height(), 300);
    // 8900 / 15 is 593.33, which becomes 593 pixels; 300 / 15 is exactly 20.
    EXPECT_EQ(form->WebBrowser1->size(), QSize(593, 20));
    EXPECT_EQ(form->WebBrowser2->geometry(), QRect(104, 0, 401, 25));

    form->resize(QSize(6, 40) - frame);  // 90 x 600 twips, below both margins
    // Without the clamp the pane would get 90 - 100 = -10 twips of width and 600 - 1200 = -600 of
    // height.
    ASSERT_EQ(form->frameGeometry().size(), QSize(6, 40));
    EXPECT_DOUBLE_EQ(form->WebBrowser1->Height(), 0);  // clamped, never negative
    EXPECT_DOUBLE_EQ(form->WebBrowser1->Width(), 0);
}

TEST_F(Form1Test, MinimisingHidesAndBothButtonsOnTheIconRestore)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    // Each pass minimises the window again, so both codes are tried from the hidden state.
    for (int press : {513, 516}) {
        form->setWindowState(Qt::WindowMinimized);
        EXPECT_FALSE(form->isVisible()) << press;
        // Clearing here leaves only what the press itself causes, which must be a single
        // activation by window title.
        journal.clear();
        tray.press(press);
        EXPECT_TRUE(form->isVisible()) << press;
        EXPECT_EQ(form->windowState(), Qt::WindowNoState) << press;
        EXPECT_EQ(journal, test::Journal{QStringLiteral("activate ") + kCaption}) << press;
    }
}

TEST_F(Form1Test, OtherIconEventsDoNothing)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    form->setWindowState(Qt::WindowMinimized);
    journal.clear();
    // These are the codes around 513 and 516, the two that restore, so a handler that accepted a
    // range instead of the exact values would fail.
    for (int message : {512, 514, 515, 517, 518, 519})
        tray.press(message);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(Form1Test, APressOnTheIconReturnsAMaximisedWindowToNormal)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    form->setWindowState(Qt::WindowMaximized);
    // The window is already visible here, so the press must reset the window state and not merely
    // show a hidden window.
    tray.press(513);
    EXPECT_EQ(form->windowState(), Qt::WindowNoState);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Form1Test, WithoutATrayIconMinimisingNeverLosesTheWindow)
{
    tray.available = false;
    ASSERT_TRUE(form->Form_Load());
    form->show();
    // The icon is the way back to a hidden window. With none in the tray, hiding on minimise would
    // leave nothing to press.
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Form1Test, AMouseMoveOverTheBackgroundIsNotTakenForAnIconPress)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    // A press would return the window to normal, so a window that stays maximised shows that none
    // was seen.
    form->setWindowState(Qt::WindowMaximized);
    journal.clear();
    // Pixel column 513 of the top row, right of the strip pane: bare background.
    const QPointF at(513, 10);
    // The strip pane covers columns 104 to 504, so 513 lies beyond it. The column is chosen to
    // equal the press code 513, which a handler that mixed up coordinates and icon messages would
    // act on.
    ASSERT_EQ(form->childAt(at.toPoint()), nullptr);
    QMouseEvent move(QEvent::MouseMove, at, form->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &move);
    EXPECT_EQ(form->windowState(), Qt::WindowMaximized);
    EXPECT_TRUE(journal.isEmpty());
}

TEST_F(Form1Test, AnsweringNoKeepsTheProgramRunningAndRecording)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    messages.answerYes = false;
    // close() returns false when the window refuses the close event, which is how a No shows to
    // the caller.
    EXPECT_FALSE(form->close());
    ASSERT_EQ(questions(), 1);
    EXPECT_EQ(messages.shown.back().title, QStringLiteral("Kuvra"));
    EXPECT_EQ(messages.shown.back().text, kExitQuestion);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->unloaded());
    EXPECT_TRUE(tray.visible);
    // Called directly, as the timer is stopped; the log must then hold this one sample, so the
    // refused close left recording intact.
    form->Timer1_Timer();
    EXPECT_EQ(logText(), kSample);
}

TEST_F(Form1Test, AnsweringYesRemovesTheIconWithItsRecordAndEnds)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    messages.answerYes = true;
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(tray.visible);
    // The removal must carry the same record as the one that added the icon.
    EXPECT_EQ(tray.removed.bytes(), form->TrayIconData.bytes());
    EXPECT_EQ(form->TrayResult, 1);
    EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(Form1Test, ASampleAndAClickDuringARefreshAreBothKept)
{
    ASSERT_TRUE(form->Form_Load());
    // Drops the start-up entries, so that the journal below counts only the refreshes made from
    // here on.
    journal.clear();
    // A value that no log can have: if the queued step never ran, the comparison with "" fails
    // instead of passing by chance.
    std::string logInsideRefresh = "not run";
    duringNextYield([&] {
        form->Timer1_Timer();          // a due tick while the log is being rewritten
        logInsideRefresh = logText();  // held back, not appended under the refresh
        form->Command1->click();       // a second refresh is asked for
    });
    form->Command1_Click();

    // Appending now would put the sample into a log that the running refresh is about to replace.
    EXPECT_EQ(logInsideRefresh, "");
    EXPECT_EQ(screenSaver.queries, 1);
    // The click ran the refresh once more after the first, which then read the held sample.
    const QString chart =
        QStringLiteral("WebBrowser1 ") + path("Kuvra.html") + QStringLiteral("#latest");
    // One entry for each refresh. The click inside the yield did not start a nested one, and it
    // was not lost either.
    EXPECT_EQ(journal, (test::Journal{chart, chart}));
    EXPECT_EQ(logText(), kSample);
    // The sample was taken after the first refresh had begun, so its 09:05 cell in the page shows
    // that the second one read it.
    EXPECT_NE(readFile(dir.file("Kuvra.html"))
                  .find("<td><img src=0.gif width=2 height=12 alt=09:05></td>"),
              std::string::npos);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Test, ClosingWithYesDuringARefreshStopsItAndKeepsTheHeldSample)
{
    // The line is 2024 02 03, 09 00 and a last digit of 1: a sample five minutes older than the
    // clock's, there to show whether the stopped refresh damages existing data.
    test::writeFile(dir.file("Kuvra.log"), "2024020309001\r\n");
    ASSERT_TRUE(form->Form_Load());
    form->show();
    messages.answerYes = true;
    duringNextYield([&] {
        form->Timer1_Timer();
        form->close();
    });
    form->Command1_Click();

    EXPECT_EQ(questions(), 1);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(tray.visible);
    // The abandoned refresh left the log alone; the sample taken during it was appended.
    EXPECT_EQ(logText(), "2024020309001\r\n" + kSample);
}

// The counterpart of the test above: the same close inside the yield, but answered No, so the
// refresh must resume where it was.
TEST_F(Form1Test, ClosingWithNoDuringARefreshLetsItFinish)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    messages.answerYes = false;
    duringNextYield([&] { form->close(); });
    form->Command1_Click();
    EXPECT_FALSE(form->unloaded());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(questions(), 1);
    // Showing the chart is the refresh's final step, so this entry proves that it ran to its end.
    EXPECT_EQ(journal.last(),
              QStringLiteral("WebBrowser1 ") + path("Kuvra.html") + QStringLiteral("#latest"));
}

// The application's quitting as Qt announces it, whoever asked for it.
void announceQuit()
{
    // aboutToQuit is a private signal that code outside QCoreApplication cannot emit, so it is
    // invoked by name. The direct connection makes it go out before this call returns, and the
    // application itself lives on for the tests that follow.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                          Qt::DirectConnection));
}

TEST_F(Form1Test, QuittingRemovesTheIconAndLandsTheWaitingSampleWithoutAsking)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
    form->Timer1_Timer();  // the append fails: the sample waits in memory
    // The log as the failed append left it. It serves as the baseline, so the check below needs no
    // assumption about what start-up wrote.
    const std::string compacted = logText();
    // The fault has to go before the quit, or the last attempt to land the waiting sample could
    // fail as well.
    files.clearFaults();
    announceQuit();

    EXPECT_EQ(questions(), 0);
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(form->lifecycle(), Form1::Lifecycle::Unloaded);
    EXPECT_FALSE(tray.visible);
    EXPECT_EQ(tray.removed.bytes(), form->TrayIconData.bytes());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(logText(), compacted + kSample);
    // Closing the window afterwards ends nothing twice and asks nothing.
    journal.clear();
    // The window is already unloaded, so the close is accepted at once, with no question and no
    // second removal of the icon.
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions(), 0);
    EXPECT_FALSE(journal.contains(QStringLiteral("tray remove")));
}

TEST_F(Form1Test, ToldToQuitFromOutsideItEndsWithoutAsking)
{
    ASSERT_TRUE(form->Form_Load());
    form->show();
    files.fail(test::FileOp::Append, 1, "Kuvra.log", "No space left on device");
    form->Timer1_Timer();
    const std::string compacted = logText();
    files.clearFaults();
    // What a session manager's die turns into; Qt then closes the windows.
    QEvent quit(QEvent::Quit);
    // sendEvent() delivers the event before it returns, so the checks can follow directly. Unlike
    // announceQuit(), this also has Qt close the windows, and those close events must not bring up
    // the exit question.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);

    EXPECT_EQ(questions(), 0);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(tray.visible);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(logText(), compacted + kSample);
}

TEST_F(Form1Test, QuittingDuringARefreshStopsItAndKeepsTheHeldSample)
{
    test::writeFile(dir.file("Kuvra.log"), "2024020309001\r\n");
    ASSERT_TRUE(form->Form_Load());
    form->show();
    std::string logAtQuit = "not run";
    duringNextYield([&] {
        form->Timer1_Timer();  // held: the refresh has the log
        announceQuit();
        // Read before the refresh resumes. Together with the read at the end it separates two
        // faults: a sample not written at the quit, and one overwritten afterwards.
        logAtQuit = logText();
    });
    form->Command1_Click();

    EXPECT_EQ(questions(), 0);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(tray.visible);
    // The held sample landed at the quit, and the stopped refresh did not copy over it.
    EXPECT_EQ(logAtQuit, "2024020309001\r\n" + kSample);
    EXPECT_EQ(logText(), "2024020309001\r\n" + kSample);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Form1Test, ALifecycleFromCreationToUnload)
{
    EXPECT_EQ(form->lifecycle(), Form1::Lifecycle::Created);
    ASSERT_TRUE(form->Form_Load());
    EXPECT_EQ(form->lifecycle(), Form1::Lifecycle::Running);
    form->show();
    messages.answerYes = false;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(form->lifecycle(), Form1::Lifecycle::Running);
    // Yes during a refresh: confirmed, and the end waits until the refresh has stopped.
    messages.answerYes = true;
    // Both variables start with values that the step must change, so a step that never ran fails
    // the checks.
    Form1::Lifecycle whileWaiting = Form1::Lifecycle::Created;
    bool closedAtOnce = true;
    duringNextYield([&] {
        closedAtOnce = form->close();
        whileWaiting = form->lifecycle();
    });
    form->Command1_Click();
    // The answer was Yes, yet this close is still refused, because the window cannot end
    // underneath the refresh that is running it.
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(whileWaiting, Form1::Lifecycle::Confirmed);
    EXPECT_EQ(form->lifecycle(), Form1::Lifecycle::Unloaded);
    // One No and one Yes: the end that follows the stopped refresh must not ask a third time.
    EXPECT_EQ(questions(), 2);
    // The delayed end runs once, although the close was first held up and then completed.
    EXPECT_EQ(journal.count(QStringLiteral("tray remove")), 1);
}

TEST_F(Form1Test, AFailedRefreshIsReportedAndRecordingGoesOn)
{
    // Set before Form_Load(), so it is the refresh during start-up that fails; start-up must still
    // return true.
    files.fail(test::FileOp::Create, 0, "Kuvra.html", "No space left on device");
    ASSERT_TRUE(form->Form_Load());

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("Kuvra"));
    EXPECT_TRUE(
        messages.shown[0].text.startsWith(QString::fromUtf8("グラフを更新できませんでした。")));
    // The system's own reason is passed on to the user after the fixed first sentence.
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("No space left on device")))
        << messages.shown[0].text.toStdString();

    // A chart that cannot be written must not stop the log: the next due tick still records its
    // sample.
    form->Timer1_Timer();
    EXPECT_EQ(logText(), kSample);
    EXPECT_FALSE(form->unloaded());
}

}  // namespace
}  // namespace kuvra

// The panes drawn by the pane host: the lines the window and the host exchange, the chart page
// as the host hands it to the engine, and the host's life with the window (started when shown,
// told to quit when hidden, missing or crashed without harm, heard only on its own channel),
// with a stand-in program as the host.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panes/protocol/pane_host_protocol.h"
#include "panes/window/hosted_pane.h"
#include "support/fake_timers.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

// --- the lines -------------------------------------------------------------------------------

struct CommandCase {
    const char* line;
    std::optional<PaneCommand::Kind> kind;  // nothing: not a command
    PaneRole role;
    const char* location;
    const char* fragment;
    int width;
    int height;
    const char* chartDay = "";
};

TEST(PaneHostProtocol, ReadsCommandsAndRejectsAnythingElse)
{
    using K = PaneCommand::Kind;
    const CommandCase cases[] = {
        {"quit\n", K::Quit, PaneRole::Chart, "", "", 0, 0},
        {"navigate chart /a b/Kuvra.html#latest#20260302\r\n", K::Navigate, PaneRole::Chart,
         "/a b/Kuvra.html", "latest", 0, 0, "20260302"},
        {"navigate chart /my#tools/Kuvra.html##", K::Navigate, PaneRole::Chart,
         "/my#tools/Kuvra.html", "", 0, 0},
        {"navigate chart /my#tools/Kuvra.html#latest#", K::Navigate, PaneRole::Chart,
         "/my#tools/Kuvra.html", "latest", 0, 0},
        // A local path carries its fragment and its day, each maybe empty; a day is "yyyymmdd".
        {"navigate chart /a/Kuvra.html", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"navigate chart /a/Kuvra.html#latest", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"navigate chart /a/Kuvra.html#latest#2026032", std::nullopt, PaneRole::Chart, "", "", 0,
         0},
        {"navigate chart /a/Kuvra.html#latest#2026-03-02", std::nullopt, PaneRole::Chart, "", "", 0,
         0},
        {"navigate strip http://localhost/007/gear.shtml#top", K::Navigate, PaneRole::Strip,
         "http://localhost/007/gear.shtml#top", "", 0, 0},
        {"size strip 401 25\n", K::Size, PaneRole::Strip, "", "", 401, 25},
        {"size chart 0 0", K::Size, PaneRole::Chart, "", "", 0, 0},
        {"background strip E0e0E0\n", K::Background, PaneRole::Strip, "", "", 0, 0},
        {"background strip E0E0E", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"background strip -E0E0E", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"background strip 0xE0E0", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"background strip E0E0EG", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"navigate chart", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"navigate chart ", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"navigate panel /x", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"size chart 10", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"size chart -1 5", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"size chart 1 2 3", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"size chart a b", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"move chart 1 2", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"quit now", std::nullopt, PaneRole::Chart, "", "", 0, 0},
        {"", std::nullopt, PaneRole::Chart, "", "", 0, 0},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto command = parsePaneCommand(QByteArray(c.line));
        ASSERT_EQ(command.has_value(), c.kind.has_value());
        if (!command)
            continue;
        EXPECT_EQ(command->kind, *c.kind);
        if (command->kind == K::Quit)
            continue;
        EXPECT_EQ(command->role, c.role);
        EXPECT_EQ(command->address.location, QString::fromUtf8(c.location));
        EXPECT_EQ(command->address.fragment, QString::fromUtf8(c.fragment));
        EXPECT_EQ(command->address.chartDay, QString::fromUtf8(c.chartDay));
        EXPECT_EQ(command->width, c.width);
        EXPECT_EQ(command->height, c.height);
    }
}

TEST(PaneHostProtocol, LinesWrittenAreReadBackAsTheyWereMeant)
{
    // The path and its fragment come back apart, also with a '#' in the path and no fragment.
    for (const PaneAddress& address :
         {PaneAddress{QString::fromUtf8("/home/ユーザー/my folder/Kuvra.html"),
                      QStringLiteral("latest"), QStringLiteral("20260302")},
          PaneAddress{QStringLiteral("/home/a#b/Kuvra.html"), QString(), QString()},
          PaneAddress{QStringLiteral("/home/a#b/Kuvra.html"), QStringLiteral("latest"), QString()},
          PaneAddress{QStringLiteral("http://localhost/a#b"), QString(), QString()}}) {
        const auto navigate = parsePaneCommand(navigateLine(PaneRole::Chart, address));
        ASSERT_TRUE(navigate);
        EXPECT_EQ(navigate->address, address) << address.location.toStdString();
    }

    // A line end in an address must not split it into a second command.
    const QByteArray split =
        navigateLine(PaneRole::Strip, PaneAddress{QStringLiteral("http://a/\nquit"), {}});
    EXPECT_EQ(split.count('\n'), 1);

    const auto size = parsePaneCommand(sizeLine(PaneRole::Strip, 401, 25));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->kind, PaneCommand::Kind::Size);
    EXPECT_EQ(size->role, PaneRole::Strip);
    EXPECT_EQ(size->width, 401);
    EXPECT_EQ(parsePaneCommand(quitLine())->kind, PaneCommand::Kind::Quit);

    const auto window = parsePaneWindow(windowLine(PaneRole::Strip, 0x80000dULL));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->role, PaneRole::Strip);
    EXPECT_EQ(window->windowId, 0x80000dULL);
}

TEST(PaneHostProtocol, TheWindowsColourReachesTheHostAsItIs)
{
    for (const quint32 rgb : {0xE0E0E0u, 0x000001u, 0xFFFFFFu}) {
        const auto command = parsePaneCommand(backgroundLine(PaneRole::Strip, rgb));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->kind, PaneCommand::Kind::Background);
        EXPECT_EQ(command->rgb, rgb);
    }
}

// `count` pixels of `pixel`, as the host sends them.
QByteArray pixelsOf(quint32 pixel, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(reinterpret_cast<const char*>(&pixel), 4);
    return bytes;
}

TEST(PaneHostProtocol, AStillIsAnnouncedWithItsExactSizeOrNotAtAll)
{
    const struct {
        const char* line;
        bool still;
    } lines[] = {
        {"still chart 3 2 24", true},        {"still strip 3 2 24\r\n", true},
        {"still chart 3 2 25", false},  // not the size's bytes
        {"still chart 3 2 -24", false},      {"still chart 0 2 0", false},
        {"still chart 8193 1 32772", false}, {"still chart 8192 8192 268435456", true},
        {"still panel 3 2 24", false},       {"still chart 3 2", false},
        {"still chart 3 2 24 1", false},     {"chart 3 2 24", false},
    };
    for (const auto& c : lines)
        EXPECT_EQ(parsePaneStillLine(c.line).has_value(), c.still) << c.line;
    // Written only for pixels that are a picture of the size given.
    EXPECT_TRUE(stillMessage(PaneRole::Chart, 3, 2, pixelsOf(0, 5)).isEmpty());
    EXPECT_TRUE(stillMessage(PaneRole::Chart, 0, 0, {}).isEmpty());
    EXPECT_TRUE(stillMessage(PaneRole::Chart, 9000, 1, pixelsOf(0, 9000)).isEmpty());
}

TEST(PaneHostProtocol, AStillsPixelsAreNotReadAsLinesHoweverTheyArrive)
{
    // Pixels that hold line ends and look like lines themselves.
    const QByteArray pixels = QByteArray("chart 99\nquit\n\n\n").leftJustified(24, '\n');
    const QByteArray still = stillMessage(PaneRole::Chart, 3, 2, pixels);
    ASSERT_FALSE(still.isEmpty());
    const QByteArray stream = "chart 1\n" + still + "drawn chart\n" + still + "strip 2\n";
    // Whole, byte by byte, and cut in the middle of a still's line and of its pixels.
    const std::vector<std::vector<qsizetype>> cuttings = {{}, {1}, {10, 14}, {9, 30, 31, 60}};
    for (qsizetype step : {qsizetype(0), qsizetype(1)}) {
        for (const auto& cuts : cuttings) {
            std::vector<QByteArray> chunks;
            if (step == 1) {
                for (char byte : stream)
                    chunks.emplace_back(1, byte);
            } else {
                qsizetype at = 0;
                for (qsizetype cut : cuts) {
                    chunks.push_back(stream.mid(at, cut - at));
                    at = cut;
                }
                chunks.push_back(stream.mid(at));
            }
            PaneMessageReader reader;
            QList<PaneMessage> messages;
            for (const QByteArray& chunk : chunks)
                messages += reader.take(chunk);
            SCOPED_TRACE(chunks.size());
            ASSERT_EQ(messages.size(), 5);
            EXPECT_EQ(messages[0].line, "chart 1");
            EXPECT_FALSE(messages[0].still);
            for (int i : {1, 3}) {
                ASSERT_TRUE(messages[i].still);
                EXPECT_EQ(messages[i].still->role, PaneRole::Chart);
                EXPECT_EQ(messages[i].still->width, 3);
                EXPECT_EQ(messages[i].still->height, 2);
                EXPECT_EQ(messages[i].still->pixels, pixels);
            }
            EXPECT_EQ(messages[2].line, "drawn chart");
            EXPECT_EQ(messages[4].line, "strip 2");
            EXPECT_FALSE(messages[4].still);
        }
    }
}

TEST(PaneHostProtocol, OnlyWindowAnnouncementsAreTakenFromTheHostsOutput)
{
    EXPECT_TRUE(parsePaneWindow("chart 8388614\n"));
    for (const char* line : {"chart 0", "chart", "chart 12 13", "panel 12", "strip x12",
                             "Sandboxing disabled by user.", ""})
        EXPECT_FALSE(parsePaneWindow(line)) << line;
}

TEST(PaneHostProtocol, ADrawnPageIsToldByItsRoleAndNothingElseReadsAsOne)
{
    EXPECT_EQ(parsePaneDrawn(drawnLine(PaneRole::Chart)), PaneRole::Chart);
    EXPECT_EQ(parsePaneDrawn(drawnLine(PaneRole::Strip)), PaneRole::Strip);
    EXPECT_EQ(parsePaneDrawn("drawn chart\r\n"), PaneRole::Chart);
    for (const char* line : {"drawn", "drawn ", "drawn panel", "drawnchart", "drawn chart 1",
                             "chart 8388614", "draw chart"})
        EXPECT_FALSE(parsePaneDrawn(line)) << line;
    // A drawn line is no window, and a window line no drawn page.
    EXPECT_FALSE(parsePaneWindow(drawnLine(PaneRole::Chart)));
}

TEST(PaneHostProtocol, LinesAreCutAtTheirEndsAndOverlongOnesAreDroppedWhole)
{
    const QByteArray full(kMaxPaneLineBytes - 1, 'x');  // with its line end: exactly the cap
    const QByteArray over(kMaxPaneLineBytes, 'y');
    const struct {
        const char* name;
        std::vector<QByteArray> chunks;
        QList<QByteArray> lines;
    } cases[] = {
        {"two lines at once", {"chart 1\nstrip 2\n"}, {"chart 1", "strip 2"}},
        {"a line in pieces, CR LF", {"cha", "rt 1\r", "\nstr"}, {"chart 1"}},
        {"an empty line", {"\n"}, {""}},
        {"nothing ended", {"chart 1"}, {}},
        {"a line as long as allowed", {full + '\n'}, {full}},
        {"one byte over", {over + "\nchart 3\n"}, {"chart 3"}},
        {"over in pieces", {over.left(100), over.mid(100), "chart 4\nchart 5\n"}, {"chart 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaneLineReader reader;
        QList<QByteArray> lines;
        for (const QByteArray& chunk : c.chunks)
            lines += reader.take(chunk);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(PaneHostProtocol, AHostThatNeverEndsALineCostsNoMoreThanOneLine)
{
    // Read back in pieces as a socket delivers them: 64 MB without a line end, then a window.
    PaneLineReader reader;
    const QByteArray piece(64 * 1024, 'z');
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(reader.take(piece).isEmpty());
    EXPECT_LE(reader.held(), kMaxPaneLineBytes);
    EXPECT_EQ(reader.take("\nchart 7\n"), QList<QByteArray>{"chart 7"});
}

// --- the host's life with the window ---------------------------------------------------------

bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QByteArray contents(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window with the two panes, over a host that is a shell command, on time that the test moves.
struct Window {
    explicit Window(const QString& program, const QStringList& arguments)
        : panes(program, timers, arguments)
    {
        chart = panes.createPane(PaneRole::Chart, &top);
        strip = panes.createPane(PaneRole::Strip, &top);
        chart->setGeometry(0, 24, 300, 200);
        strip->setGeometry(104, 0, 200, 25);
    }
    test::FakeTimerSource timers;
    HostedPaneFactory panes;
    QWidget top;
    BrowserPane* chart = nullptr;
    BrowserPane* strip = nullptr;
};

// The stand-in host, writing down its runs and what it heard in `dir`, with more arguments.
QStringList fakeHost(const test::TempDir& dir, const QStringList& more = {})
{
    return QStringList{QString::fromStdString(dir.file("runs")),
                       QString::fromStdString(dir.file("heard"))} +
           more;
}
const QString kFakeHost = QStringLiteral(KUVRA_FAKE_PANE_HOST);

// The host's windows put into `pane`.
// The host's windows put into the pane (its other children, such as the still, do not count).
qsizetype embedded(const BrowserPane& pane)
{
    qsizetype count = 0;
    for (const QWidget* child : pane.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        count += child->inherits("QWindowContainer") ? 1 : 0;
    return count;
}

TEST(PaneHostLife, StartsWhenShownWithEachPanesAddressAndEndsWhenHidden)
{
    test::TempDir dir;
    const std::string heard = dir.file("heard");
    const std::string runs = dir.file("runs");
    Window window(kFakeHost, fakeHost(dir));
    window.chart->navigate(QStringLiteral("about:blank"));
    window.strip->navigate(QStringLiteral("http://localhost/007/gear.shtml"));
    window.chart->navigate(
        PaneAddress{QStringLiteral("/app/Kuvra.html"), QStringLiteral("latest")});
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.panes.host().running()) << "no host before the window is shown";

    window.top.show();
    ASSERT_TRUE(waitFor([&] { return window.panes.host().running(); }));
    ASSERT_TRUE(waitFor([&] { return contents(heard).contains("navigate strip"); }));
    window.strip->navigate(QStringLiteral("http://localhost/007/gear.shtml"));
    ASSERT_TRUE(waitFor([&] { return contents(heard).count("navigate strip") == 2; }));
    window.top.hide();
    // This host never gives the chart a still: the hidden window waits for one a while.
    ASSERT_TRUE(waitFor([&] { return window.timers.activeTimers() > 0; }));
    EXPECT_TRUE(window.panes.host().running());
    window.timers.advance(PaneHost::kFirstStillAtMost);
    ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\nended\n"; })) << contents(runs).data();
    EXPECT_FALSE(window.panes.host().running());
    // The window's colour, for the strip's page that cannot be loaded, and the panes' sizes
    // and addresses.
    const QByteArray colour =
        QByteArray::number(window.top.palette().color(QPalette::Window).rgb() & 0xFFFFFF, 16)
            .rightJustified(6, '0')
            .toUpper();
    EXPECT_EQ(contents(heard), "background chart " + colour +
                                   "\n"
                                   "size chart 300 200\n"
                                   "navigate chart /app/Kuvra.html#latest#\n"
                                   "background strip " +
                                   colour +
                                   "\n"
                                   "size strip 200 25\n"
                                   "navigate strip http://localhost/007/gear.shtml\n"
                                   "navigate strip http://localhost/007/gear.shtml\n"
                                   "quit\n");

    // Shown again: a fresh host, told the last address again; the page is rebuilt from it.
    QFile::remove(QString::fromStdString(heard));
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return contents(heard).contains("navigate strip"); }));
    EXPECT_TRUE(contents(heard).contains("navigate chart /app/Kuvra.html#latest#\n"));
    window.top.hide();
    ASSERT_TRUE(waitFor([&] { return window.timers.activeTimers() > 0; }));
    window.timers.advance(PaneHost::kFirstStillAtMost);
    ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\nended\nrun\nended\n"; }));
}

// The chart page as the window sends the chart pane to it.
const PaneAddress kChartPage{QStringLiteral("/app/Kuvra.html"), QStringLiteral("latest")};

// Lets the event loop run for `ms` of real time (the host's process and channel are real).
void settle(int ms = 200)
{
    waitFor([] { return false; }, ms);
}

TEST(PaneHostLife, AHostThatCannotBeStartedIsSaidInOneLineOnceAndLeavesThePanesEmpty)
{
    test::TempDir dir;
    const std::string notExecutable = dir.file("kuvra-pane");
    QFile(QString::fromStdString(notExecutable)).open(QIODevice::WriteOnly);
    for (const std::string& program : {std::string("/nonexistent/kuvra-pane"), notExecutable}) {
        SCOPED_TRACE(program);
        testing::internal::CaptureStderr();
        {
            Window window(QString::fromStdString(program), {});
            window.chart->navigate(kChartPage);
            window.top.show();
            settle();
            EXPECT_FALSE(window.panes.host().running());
            window.chart->navigate(kChartPage);  // nothing to tell
            EXPECT_EQ(window.chart->address(), kChartPage);
            EXPECT_EQ(embedded(*window.chart), 0);
            // The chart pane says so in one Japanese line instead of staying grey.
            EXPECT_TRUE(window.chart->saidLine().contains(QString::fromUtf8("起動できません")))
                << window.chart->saidLine().toStdString();
            EXPECT_FALSE(window.chart->saidLine().contains(QLatin1Char('\n')));
            // Shown again: tried again, and not said again.
            window.top.hide();
            settle();
            window.top.show();
            settle();
            window.timers.advance(std::chrono::seconds(10));
            settle();
            EXPECT_FALSE(window.panes.host().running());
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("kuvra: cannot start the pane helper " + program), std::string::npos)
            << said;
    }
}

TEST(PaneHostLife, AHostLostWhileShownIsStartedAgainAFewTimesInARowThenSaidInOneLine)
{
    test::TempDir dir;
    const std::string runs = dir.file("runs");
    const std::string heard = dir.file("heard");
    testing::internal::CaptureStderr();
    Window window(kFakeHost, fakeHost(dir, {QStringLiteral("--crash-after-connect")}));
    window.chart->navigate(kChartPage);
    const auto started = [&] { return contents(runs).count("run\n"); };
    const auto lost = [&] { return waitFor([&] { return !window.panes.host().running(); }); };
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return started() == 1; }));
    for (int restart = 1; restart <= PaneHost::kHostRestarts; ++restart) {
        SCOPED_TRACE(restart);
        ASSERT_TRUE(lost());
        window.timers.advance(PaneHost::kHostRestartAfter - std::chrono::milliseconds(1));
        settle(50);
        EXPECT_EQ(started(), restart) << "started again before its time";
        window.timers.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(waitFor([&] { return started() == restart + 1; }));
    }
    // Each new host was told the chart's address again, so that the chart comes back.
    ASSERT_TRUE(waitFor([&] {
        return contents(heard).count("navigate chart /app/Kuvra.html#latest#\n") ==
               PaneHost::kHostRestarts + 1;
    }));
    ASSERT_TRUE(lost());
    window.timers.advance(std::chrono::seconds(10));
    settle();
    EXPECT_EQ(started(), PaneHost::kHostRestarts + 1) << "restarted without end";
    EXPECT_EQ(window.timers.activeTimers(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("ended 4 times in a row"), std::string::npos) << said;

    // The next showing is a fresh try, with its restarts again.
    window.top.hide();
    settle(50);
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return started() == PaneHost::kHostRestarts + 2; }));
    ASSERT_TRUE(lost());
    window.timers.advance(PaneHost::kHostRestartAfter);
    ASSERT_TRUE(waitFor([&] { return started() == PaneHost::kHostRestarts + 3; }));
    window.top.hide();
}

TEST(PaneHostLife, AHostThatRanAWhileBeforeItWasLostIsAlwaysStartedAgain)
{
    test::TempDir dir;
    const std::string runs = dir.file("runs");
    const std::string end = dir.file("end");
    Window window(kFakeHost,
                  fakeHost(dir, {QStringLiteral("--crash-when"), QString::fromStdString(end)}));
    const auto started = [&] { return contents(runs).count("run\n"); };
    window.top.show();
    for (int run = 1; run <= 2 * PaneHost::kHostRestarts; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(waitFor([&] { return started() == run; }));
        // It ends only once it has run that long.
        window.timers.advance(PaneHost::kHostSteady);
        QFile(QString::fromStdString(end)).open(QIODevice::WriteOnly);
        ASSERT_TRUE(waitFor([&] { return !window.panes.host().running(); }));
        QFile::remove(QString::fromStdString(end));
        window.timers.advance(PaneHost::kHostRestartAfter);
    }
    window.top.hide();
}

// --- the still of the chart ----------------------------------------------------------------

// The window over a stand-in host that hands over a still of the chart pane (300 x 200, red).
class PaneStillTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.top.show();
        // Kept once a load while shown puts it above the pane.
        ASSERT_TRUE(waitFor([&] {
            window.chart->navigate(kChart);
            return chart().shownStill().has_value();
        }));
        chart().drawn();
        window.timers.advance(HostedPane::kStillSettle);
        ASSERT_FALSE(chart().shownStill());
    }
    void TearDown() override { window.top.hide(); }

    HostedPane& chart() { return static_cast<HostedPane&>(*window.chart); }
    // The still is shown, and it is the host's picture.
    bool stillShown()
    {
        const auto still = chart().shownStill();
        return still && still->size() == QSize(300, 200) && still->pixel(150, 100) == kRed;
    }
    void showAgain()
    {
        window.top.hide();
        window.top.show();
    }

    static constexpr QRgb kRed = 0xFFFF0000;
    const PaneAddress kChart = kChartPage;
    test::TempDir dir;
    Window window{kFakeHost, fakeHost(dir, {QStringLiteral("--still"), QStringLiteral("300x200"),
                                            QStringLiteral("FF0000")})};
};

TEST_F(PaneStillTest, AtAShowingItStandsUntilThePageIsDrawnAndAMomentMore)
{
    showAgain();
    EXPECT_TRUE(stillShown()) << "not at once at the showing";
    window.timers.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(stillShown());
    chart().drawn();
    window.timers.advance(HostedPane::kStillSettle - std::chrono::milliseconds(1));
    EXPECT_TRUE(stillShown()) << "the live page may not have reached the screen yet";
    chart().drawn();  // told twice: the moment is not put off
    window.timers.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(chart().shownStill());
}

TEST_F(PaneStillTest, APageNeverDrawnHasItForAtMostItsTime)
{
    showAgain();
    window.timers.advance(HostedPane::kStillAtMost - std::chrono::milliseconds(1));
    EXPECT_TRUE(stillShown());
    window.timers.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(chart().shownStill());
}

TEST_F(PaneStillTest, ALoadWhileShownKeepsTheDrawnChartUntilTheNewOneIsDrawn)
{
    window.chart->navigate(kChart);
    EXPECT_TRUE(stillShown());
    window.chart->navigate(kChart);  // a second load meanwhile: the same still, its time anew
    window.timers.advance(HostedPane::kStillAtMost - std::chrono::milliseconds(1));
    EXPECT_TRUE(stillShown());
    chart().drawn();
    window.timers.advance(HostedPane::kStillSettle);
    EXPECT_FALSE(chart().shownStill());
}

TEST_F(PaneStillTest, OnlyAStillOfThePanesSizeIsShown)
{
    showAgain();
    window.chart->resize(320, 200);
    EXPECT_FALSE(chart().shownStill()) << "a still of the old size stayed over the resized pane";
    showAgain();
    EXPECT_FALSE(chart().shownStill());
    window.chart->navigate(kChart);
    EXPECT_FALSE(chart().shownStill());
    window.chart->resize(300, 200);
    showAgain();
    EXPECT_TRUE(stillShown());
}

TEST_F(PaneStillTest, NothingOfItRunsWhileTheWindowIsHidden)
{
    showAgain();
    ASSERT_TRUE(stillShown());
    window.top.hide();
    EXPECT_FALSE(chart().shownStill());
    EXPECT_EQ(window.timers.activeTimers(), 0);
    window.top.show();
}

TEST(PaneHostLife, OnlyTheFirstWindowOfEachRoleOnTheHostsOwnChannelIsEmbedded)
{
    test::TempDir dir;
    const std::string runs = dir.file("runs");
    // Announcements on standard output are what any library of the host may print; on the
    // channel, a second window for a role is not the host's pane either.
    Window window(
        kFakeHost,
        fakeHost(dir, {QStringLiteral("--print"), QStringLiteral("chart 4242"),
                       QStringLiteral("--say"), QStringLiteral("Sandboxing disabled"),
                       QStringLiteral("--say"), QStringLiteral("strip 77"), QStringLiteral("--say"),
                       QStringLiteral("strip 78"), QStringLiteral("--second")}));
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return contents(runs).contains("second"); }));
    ASSERT_TRUE(waitFor([&] { return embedded(*window.strip) >= 1; }));
    // Give a stray second window every chance to arrive before looking.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(embedded(*window.strip), 1);
    EXPECT_EQ(embedded(*window.chart), 0) << "a window announced on standard output";
    EXPECT_EQ(contents(runs), "run\nsecond refused\n") << "the channel takes one connection";
    window.top.hide();
    ASSERT_TRUE(waitFor([&] { return contents(runs).endsWith("ended\n"); }));
}

// A window hidden before the host sent the chart's first still keeps the host until the still
// has come, at most PaneHost::kFirstStillAtMost: the next showing has the drawn chart at once.
// Once the pane has a still, hiding ends the host at once, as before.
TEST(PaneHostLife, AWindowHiddenBeforeTheFirstStillKeepsTheHostForItAWhile)
{
    struct Case {
        const char* what;
        bool sendsStill;
    };
    for (const Case& c : {Case{"no still yet", false}, Case{"a still given", true}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string runs = dir.file("runs");
        QStringList more{QStringLiteral("--say"), QStringLiteral("chart 4242")};
        if (c.sendsStill)
            more +=
                {QStringLiteral("--still"), QStringLiteral("300x200"), QStringLiteral("FF0000")};
        Window window(kFakeHost, fakeHost(dir, more));
        window.chart->navigate(kChartPage);
        window.top.show();
        ASSERT_TRUE(waitFor([&] { return embedded(*window.chart) == 1; }));
        auto& chart = static_cast<HostedPane&>(*window.chart);
        ASSERT_TRUE(waitFor([&] { return chart.hasStill() == c.sendsStill; }));
        settle();
        window.top.hide();
        if (c.sendsStill) {
            ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\nended\n"; }))
                << contents(runs).data();
            continue;
        }
        settle(300);
        EXPECT_TRUE(window.panes.host().running()) << "ended before the chart's first still";
        window.timers.advance(PaneHost::kFirstStillAtMost - std::chrono::milliseconds(1));
        settle();
        EXPECT_TRUE(window.panes.host().running());
        window.timers.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\nended\n"; }))
            << contents(runs).data();
        EXPECT_FALSE(window.panes.host().running());
    }
}

TEST(PaneHostLife, TheChannelIsOpenToThisUserOnly)
{
    test::TempDir dir;
    // The stand-in cannot tell its own channel's mode; look at the socket while it is listening.
    Window window(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QString::fromStdString("stat -L -c %a \"$KUVRA_PANE_CHANNEL\" > '" +
                                          dir.file("mode") + "'; exec cat > /dev/null")});
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return contents(dir.file("mode")).endsWith('\n'); }));
    const int mode = contents(dir.file("mode")).trimmed().toInt(nullptr, 8);
    EXPECT_EQ(mode & 077, 0) << std::oct << mode;
    window.top.hide();
    ASSERT_TRUE(waitFor([&] { return !window.panes.host().running(); }));
}

}  // namespace
}  // namespace kuvra

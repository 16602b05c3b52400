// The panes drawn by the pane host: the lines the window and the host exchange, the chart page
// as the host hands it to the engine, and the host's life with the window (started when shown,
// told to quit when hidden, missing or crashed without harm, heard only on its own channel),
// with a stand-in program as the host.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panes/hosted_pane.h"
#include "panes/pane_host_protocol.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

// --- the lines -------------------------------------------------------------------------------

struct CommandCase {
    const char* line;
    std::optional<PaneCommand::Kind> kind;  // nothing: not a command
    PaneRole role;
    const char* address;
    int width;
    int height;
};

TEST(PaneHostProtocol, ReadsCommandsAndRejectsAnythingElse)
{
    using K = PaneCommand::Kind;
    const CommandCase cases[] = {
        {"quit\n", K::Quit, PaneRole::Chart, "", 0, 0},
        {"navigate chart /a b/Kuvra.html#latest\r\n", K::Navigate, PaneRole::Chart,
         "/a b/Kuvra.html#latest", 0, 0},
        {"navigate strip http://localhost/007/gear.shtml", K::Navigate, PaneRole::Strip,
         "http://localhost/007/gear.shtml", 0, 0},
        {"size strip 401 25\n", K::Size, PaneRole::Strip, "", 401, 25},
        {"size chart 0 0", K::Size, PaneRole::Chart, "", 0, 0},
        {"navigate chart", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"navigate chart ", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"navigate panel /x", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"size chart 10", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"size chart -1 5", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"size chart 1 2 3", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"size chart a b", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"move chart 1 2", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"quit now", std::nullopt, PaneRole::Chart, "", 0, 0},
        {"", std::nullopt, PaneRole::Chart, "", 0, 0},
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
        EXPECT_EQ(command->address, QString::fromUtf8(c.address));
        EXPECT_EQ(command->width, c.width);
        EXPECT_EQ(command->height, c.height);
    }
}

TEST(PaneHostProtocol, LinesWrittenAreReadBackAsTheyWereMeant)
{
    const QString address = QString::fromUtf8("/home/ユーザー/my folder/Kuvra.html#latest");
    const auto navigate = parsePaneCommand(navigateLine(PaneRole::Chart, address));
    ASSERT_TRUE(navigate);
    EXPECT_EQ(navigate->address, address);

    // A line end in an address must not split it into a second command.
    const QByteArray split = navigateLine(PaneRole::Strip, QStringLiteral("http://a/\nquit"));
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

// A window with the two panes, over a host that is a shell command.
struct Window {
    explicit Window(const QString& program, const QStringList& arguments)
        : panes(program, arguments)
    {
        chart = panes.createPane(PaneRole::Chart, &top);
        strip = panes.createPane(PaneRole::Strip, &top);
        chart->setGeometry(0, 24, 300, 200);
        strip->setGeometry(104, 0, 200, 25);
    }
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
    window.chart->Navigate(QStringLiteral("about:blank"));
    window.strip->Navigate(QStringLiteral("http://localhost/007/gear.shtml"));
    window.chart->Navigate(QStringLiteral("/app/Kuvra.html#latest"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.panes.host().running()) << "no host before the window is shown";

    window.top.show();
    ASSERT_TRUE(waitFor([&] { return window.panes.host().running(); }));
    ASSERT_TRUE(waitFor([&] { return contents(heard).contains("navigate strip"); }));
    window.strip->Navigate(QStringLiteral("http://localhost/007/gear.shtml"));
    ASSERT_TRUE(waitFor([&] { return contents(heard).count("navigate strip") == 2; }));
    window.top.hide();
    ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\nended\n"; })) << contents(runs).data();
    EXPECT_FALSE(window.panes.host().running());
    EXPECT_EQ(contents(heard), "size chart 300 200\n"
                               "navigate chart /app/Kuvra.html#latest\n"
                               "size strip 200 25\n"
                               "navigate strip http://localhost/007/gear.shtml\n"
                               "navigate strip http://localhost/007/gear.shtml\n"
                               "quit\n");

    // Shown again: a fresh host, told the last address again; the page is rebuilt from it.
    QFile::remove(QString::fromStdString(heard));
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return contents(heard).contains("navigate strip"); }));
    EXPECT_TRUE(contents(heard).contains("navigate chart /app/Kuvra.html#latest\n"));
    window.top.hide();
    ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\nended\nrun\nended\n"; }));
}

TEST(PaneHostLife, AMissingOrCrashingHostLeavesThePanesEmptyAndIsTriedAgainWhenShown)
{
    {
        Window window(QStringLiteral("/nonexistent/kuvra-pane"), {});
        window.chart->Navigate(QStringLiteral("/app/Kuvra.html#latest"));
        window.top.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitFor([&] { return !window.panes.host().running(); }));
        window.chart->Navigate(QStringLiteral("/app/Kuvra.html#latest"));  // nothing to tell
        EXPECT_EQ(window.chart->address(), QStringLiteral("/app/Kuvra.html#latest"));
        EXPECT_EQ(embedded(*window.chart), 0);
    }
    test::TempDir dir;
    const std::string runs = dir.file("runs");
    Window window(kFakeHost, fakeHost(dir, {QStringLiteral("--crash")}));
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\n"; }));
    ASSERT_TRUE(waitFor([&] { return !window.panes.host().running(); }));
    window.chart->Navigate(QStringLiteral("/app/Kuvra.html#latest"));
    window.top.hide();
    QCoreApplication::processEvents();
    window.top.show();
    ASSERT_TRUE(waitFor([&] { return contents(runs) == "run\nrun\n"; }));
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

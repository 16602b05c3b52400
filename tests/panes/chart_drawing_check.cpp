// Does the chart pane draw the chart it is given? Run on a real X display by
// tests/e2e/chart_drawing.sh, in the folder that holds the two pictures.
//
// For each case below, the pane host's own chart pane (PaneHostServer, the chart scheme and the
// canvas page, as kuvra-pane runs them) and a plain web view (the file as it is) draw the
// page writer's output side by side at the same size, scrolled to "#latest", until both have
// stopped changing. The page is written for a map with all three kinds of slot on weekday and
// weekend rows, with its swap file. Cases:
//   canvases  the swap file beside the page and the refresh's day in the address: the page
//             must reach the engine as canvases, drawn as the helper draws the chart: every
//             cell of today's and yesterday's rows read from the pane's pixels is its picture
//             (scaled pixel by pixel) or the empty row with its hour lines, the ruler's hour
//             marks lie on the first pixel column of their hours' cells, today's date is marked,
//             and a cell's tip is its date, start, end and state (an empty cell's too); then the
//             same at pane widths that give 3, 4 and 6 pixels a cell, and after a resize to a
//             small pane today's row is still in view
//   no-slots  the day, but no swap file beside the page: the page reaches the engine as
//             written, its pixels those of the plain view, every one of them
//   no-day    the swap file, but no day in the address: the same
// Exit status 0 when every check holds; the pictures of both drawings and of their
// difference go to OUT_FOLDER.
//
// usage: kuvra_chart_drawing_check FOLDER OUT_FOLDER
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "chart/chart_page.h"
#include "chart/slot_map.h"
#include "panes/host/engine_environment.h"
#include "panes/host/pane_host_server.h"
#include "panes/protocol/pane_host_protocol.h"
#include "platform/qt/timer_source.h"
#include "platform/software_rendering.h"
#include "platform/superuser.h"
#include "support/faulty_file_system.h"

namespace kuvra {
namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 360;
const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};  // a Saturday: the last rows hold a weekend

int failures = 0;

void check(bool holds, const std::string& what)
{
    std::printf("%s: %s\n", holds ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    failures += holds ? 0 : 1;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QImage shot(QWidget* view)
{
    return view->screen()
        ->grabWindow(view->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool oneColour(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// Waits until both views have shown the same non-blank picture for a second, or 60 s passed.
bool settle(QWidget* a, QWidget* b, QImage& shotA, QImage& shotB)
{
    QElapsedTimer timer;
    timer.start();
    QImage lastA, lastB;
    int steady = 0;
    while (timer.elapsed() < 60000) {
        pause(200);
        shotA = shot(a);
        shotB = shot(b);
        const bool same =
            shotA == lastA && shotB == lastB && !oneColour(shotA) && !oneColour(shotB);
        steady = same ? steady + 1 : 0;
        if (steady >= 5)
            return true;
        lastA = shotA;
        lastB = shotB;
    }
    return false;
}

QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000)
        pause(20);
    return result;
}

// The state the written map holds for slot `slot` of the day `offset` days from today: '0',
// '1', or '-' for none.
char stateAt(int offset, int slot)
{
    // Runs of every kind and lone cells between them; an empty slot every seventh.
    const int kind = (slot / 5 + offset) % 3;
    if (slot % 7 == 3)
        return '-';
    return kind == 0 ? '0' : kind == 1 ? '1' : slot % 2 ? '0' : '1';
}

struct Written {
    std::string page;
    std::string swap;
};

Written writtenPage()
{
    SlotMap map(kToday);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const std::string day = formatDateKey(addDays(kToday, offset));
        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            char key[13];
            std::snprintf(key, sizeof key, "%s%02d%02d", day.c_str(), slot / 12, slot % 12 * 5);
            const char state = stateAt(offset, slot);
            if (state != '-')
                map.store(key, std::string(1, state));
        }
    }
    test::StringOutputFile page;
    test::StringOutputFile swap;
    writeChartPage(map, kToday, page, swap, [] { return true; });
    return {page.text, swap.text};
}

void writeFile(const QString& path, const std::string& text)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
}

// Where the drawing lies in the pane, as its script laid it out (CSS pixels are the screen's
// here).
struct Layout {
    int cellWidth = 0;
    int cellHeight = 0;
    int left = 0;          // the canvases' left edge
    int todayTop = 0;      // today's canvas
    int yesterdayTop = 0;  // the canvas above it
    int rulerTop = 0;      // the hour ruler
    int headBottom = 0;    // the bottom of the legend and ruler, which stay in view
    QRect todayLabel;      // today's date cell
    int viewWidth = 0;     // without the scroll bars
    int viewHeight = 0;
    int labelWidth = 0;
};

Layout layoutOf(QWebEnginePage* page)
{
    const QStringList v =
        evaluate(page, QStringLiteral(
                           "(function(){var cs=document.querySelectorAll('canvas[data-cells]'),"
                           "c=cs[cs.length-1],p=cs[cs.length-2],r=c.getBoundingClientRect(),"
                           "q=p.getBoundingClientRect(),"
                           "h=document.querySelector('#kuvra-head canvas').getBoundingClientRect(),"
                           "e=document.querySelector('#kuvra-head').getBoundingClientRect(),"
                           "t=c.parentNode.previousElementSibling,l=t.getBoundingClientRect();"
                           "return [c.width/288,c.height,r.left,r.top,q.top,h.top,e.bottom,l.left,"
                           "l.top,l.width,l.height,document.scrollingElement.clientWidth,"
                           "document.scrollingElement.clientHeight,"
                           "t.offsetWidth].map(Math.round).join(',');})()"))
            .toString()
            .split(QLatin1Char(','));
    Layout layout;
    if (v.size() != 14)
        return layout;
    layout.cellWidth = v[0].toInt();
    layout.cellHeight = v[1].toInt();
    layout.left = v[2].toInt();
    layout.todayTop = v[3].toInt();
    layout.yesterdayTop = v[4].toInt();
    layout.rulerTop = v[5].toInt();
    layout.headBottom = v[6].toInt();
    layout.todayLabel = QRect(v[7].toInt(), v[8].toInt(), v[9].toInt(), v[10].toInt());
    layout.viewWidth = v[11].toInt();
    layout.viewHeight = v[12].toInt();
    layout.labelWidth = v[13].toInt();
    return layout;
}

constexpr QRgb kRowColour = 0xFFD5E6FF;    // the rows' background
constexpr QRgb kInk = 0xFF2D394A;          // the ruler's marks
constexpr QRgb kTodayColour = 0xFFFFE08A;  // today's date cell

// The rows of today and yesterday, cell by cell, the ruler's marks and today's date cell, read
// from the pane's pixels `drawn`, with cells `cellWidth` pixels wide.
void checkDrawing(const std::string& name, QWebEngineView* pane, const QImage& drawn,
                  const QString& folder, int cellWidth)
{
    const Layout at = layoutOf(pane->page());
    check(at.cellWidth == cellWidth && at.cellHeight == cellWidth * 6,
          name + ": cells of " + std::to_string(cellWidth) + " x " + std::to_string(cellWidth * 6) +
              " pixels (" + std::to_string(at.cellWidth) + " x " + std::to_string(at.cellHeight) +
              ")");
    if (at.cellWidth != cellWidth)
        return;
    // The page's own size where the pane is narrower than the chart (it scrolls sideways).
    check((cellWidth == 2 || at.left + kSlotsPerDay * cellWidth <= at.viewWidth) &&
              at.left + kSlotsPerDay * (cellWidth + 1) > at.viewWidth,
          name + ": the widest whole cells that fit the pane (" + std::to_string(at.viewWidth) +
              " wide, label " + std::to_string(at.labelWidth) + ")");
    const QImage pictures[2] = {
        QImage(folder + QStringLiteral("/0.gif")).convertToFormat(QImage::Format_RGB32),
        QImage(folder + QStringLiteral("/1.gif")).convertToFormat(QImage::Format_RGB32)};
    int wrong = 0;
    int lines = 0;
    std::string first;
    for (const auto& [offset, top] : {std::pair{0, at.todayTop}, std::pair{-1, at.yesterdayTop}}) {
        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            const char state = stateAt(offset, slot);
            for (int y = 0; y < at.cellHeight; ++y) {
                for (int x = 0; x < cellWidth; ++x) {
                    const int px = at.left + slot * cellWidth + x;
                    if (px >= at.viewWidth)
                        continue;  // beyond the pane's right edge
                    const QRgb have = drawn.pixel(px, top + y);
                    bool right = false;
                    if (state != '-') {
                        right = have == pictures[state - '0'].pixel(x * 2 / cellWidth,
                                                                    y * 12 / at.cellHeight);
                    } else if (x == 0 && slot % 12 == 0) {
                        // An hour's faint line: darker than the row, not as dark as the ink.
                        right = qRed(have) < qRed(kRowColour) && qRed(have) > qRed(kInk) &&
                                qBlue(have) < qBlue(kRowColour);
                        lines += right && y == 0 ? 1 : 0;
                    } else {
                        right = have == kRowColour;
                    }
                    if (!right && wrong++ == 0)
                        first = "day " + std::to_string(offset) + " slot " + std::to_string(slot) +
                                " (" + state + ") at " + std::to_string(px) + "," +
                                std::to_string(top + y);
                }
            }
        }
    }
    check(wrong == 0, name +
                          ": today's and yesterday's cells are their pictures or the empty row (" +
                          std::to_string(wrong) + " pixels wrong" +
                          (first.empty() ? "" : ", the first " + first) + ")");
    check(lines > 0,
          name + ": the empty cells show the hour lines (" + std::to_string(lines) + ")");

    // The ruler: a mark under each third hour on its first cell's first column (24 on the last
    // column), nothing halfway between.
    std::string marks;
    for (int hour = 0; hour <= 24; hour += 3) {
        const int x = at.left + std::min(hour * 12 * cellWidth, kSlotsPerDay * cellWidth - 1);
        const int y = at.rulerTop + 12;
        if (x + 18 * cellWidth >= at.viewWidth)
            break;
        if (drawn.pixel(x, y) != kInk)
            marks += " " + std::to_string(hour) + ":no mark at " + std::to_string(x);
        if (hour < 24 && drawn.pixel(x + 18 * cellWidth, y) == kInk)
            marks += " " + std::to_string(hour) + ":a mark beside";
    }
    check(marks.empty(), name + ": the ruler's hour marks lie on their hours' cells" + marks);
    check(at.todayTop >= at.headBottom && at.todayTop + at.cellHeight <= at.viewHeight,
          name + ": today's row is in view below the ruler (row at " + std::to_string(at.todayTop) +
              ", ruler to " + std::to_string(at.headBottom) + ", view " +
              std::to_string(at.viewHeight) + ")");
    check(drawn.pixel(at.todayLabel.left() + 1, at.todayLabel.top() + 1) == kTodayColour,
          name + ": today's date is marked");
}

// The tips under the pointer once it has come to today's row: cell 4, slot 00:20, holds a
// state, cell 3 is empty.
void checkTips(const std::string& name, QWebEnginePage* page)
{
    const QString tip =
        evaluate(page, QStringLiteral(
                           "(function(){var cs=document.querySelectorAll('canvas[data-cells]'),"
                           "c=cs[cs.length-1],w=c.width/288,r=c.getBoundingClientRect();"
                           "c.dispatchEvent(new MouseEvent('mousemove',"
                           "{clientX:r.left+4*w+1,clientY:r.top+5}));"
                           "function tip(x){var e=document.elementFromPoint(x,r.top+5);"
                           "return e&&e.title||'';}"
                           "return tip(r.left+4*w+1)+'|'+tip(r.left+3*w+1);})()"))
            .toString();
    const QString expected =
        QStringLiteral("2024/02/03 00:20〜00:25 ") +
        (stateAt(0, 4) == '0' ? QStringLiteral("使用中") : QStringLiteral("スクリーンセーバー")) +
        QStringLiteral("|2024/02/03 00:15〜00:20 記録なし");
    check(tip == expected,
          name + ": a cell's tip is its date, start, end and state (" + tip.toStdString() + ")");
}

// `withSlots`: the swap file is beside the page; `withDay`: the address holds the refresh's day.
void compare(const QString& name, const Written& written, bool withSlots, bool withDay,
             PaneHostServer& server, QWebEngineView* pane, QWebEngineView& plain,
             const QString& folder, const QString& out)
{
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".html");
    writeFile(path, written.page);
    const QString slots = folder + QStringLiteral("/") + QLatin1String(kChartSlotsFileName);
    QFile::remove(slots);
    if (withSlots)
        writeFile(slots, written.swap);
    const bool asCanvases = withSlots && withDay;

    // Both views load; the pictures are taken once both have finished and stopped changing.
    int loading = 2;
    const auto finished = [&loading](bool) { --loading; };
    const auto fromPane = QObject::connect(pane, &QWebEngineView::loadFinished, finished);
    const auto fromPlain = QObject::connect(&plain, &QWebEngineView::loadFinished, finished);
    const QString day = withDay ? QString::fromStdString(formatDateKey(kToday)) : QString();
    server.handle(navigateLine(PaneRole::Chart, PaneAddress{path, QStringLiteral("latest"), day}));
    QUrl url = QUrl::fromLocalFile(path);
    url.setFragment(QStringLiteral("latest"));
    plain.setUrl(url);
    QElapsedTimer timer;
    timer.start();
    while (loading > 0 && timer.elapsed() < 60000)
        pause(20);
    QObject::disconnect(fromPane);
    QObject::disconnect(fromPlain);
    check(loading <= 0, name.toStdString() + ": both views load the page");
    QImage drawn, asWritten;
    check(settle(pane, &plain, drawn, asWritten), name.toStdString() + ": both drawings settle");
    drawn.save(out + QStringLiteral("/") + name + QStringLiteral("-pane.png"));
    asWritten.save(out + QStringLiteral("/") + name + QStringLiteral("-plain.png"));

    QWebEnginePage* page = pane->page();
    if (asCanvases) {
        const int canvases =
            evaluate(page, QStringLiteral("document.querySelectorAll('canvas[data-cells]').length"))
                .toInt();
        const int pictures =
            evaluate(page, QStringLiteral("document.querySelectorAll('img').length")).toInt();
        check(canvases == kChartDays && pictures == 0,
              name.toStdString() + ": the pane got a canvas a day and no pictures (" +
                  std::to_string(canvases) + ", " + std::to_string(pictures) + ")");
        check(!oneColour(drawn), name.toStdString() + ": the pane is not blank");
        checkDrawing(name.toStdString(), pane, drawn, folder, 2);
        checkTips(name.toStdString(), page);
        return;
    }
    const int canvases =
        evaluate(page, QStringLiteral("document.querySelectorAll('canvas').length")).toInt();
    check(canvases == 0, name.toStdString() + ": the pane got the page as written");
    check(!oneColour(drawn), name.toStdString() + ": the pane is not blank");

    // Pixel by pixel; the difference picture marks in red what differs.
    int differ = 0;
    QRect where;
    QImage difference = asWritten.copy();
    for (int y = 0; y < drawn.height() && y < asWritten.height(); ++y) {
        for (int x = 0; x < drawn.width() && x < asWritten.width(); ++x) {
            if (drawn.pixel(x, y) == asWritten.pixel(x, y))
                continue;
            ++differ;
            where = where.united(QRect(x, y, 1, 1));
            difference.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    difference.save(out + QStringLiteral("/") + name + QStringLiteral("-difference.png"));
    check(drawn.size() == asWritten.size() && differ == 0,
          name.toStdString() + ": the pane's pixels are the page's as written (" +
              std::to_string(differ) + " differ, within x " + std::to_string(where.left()) + ".." +
              std::to_string(where.right()) + " y " + std::to_string(where.top()) + ".." +
              std::to_string(where.bottom()) + ")");
}

// Waits until the pane has shown the same non-blank picture for a second.
QImage settled(QWidget* pane)
{
    QImage now, last;
    int steady = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && steady < 5) {
        pause(200);
        now = shot(pane);
        steady = now == last && !oneColour(now) ? steady + 1 : 0;
        last = now;
    }
    return now;
}

// Resizes the pane, as the program's window that embeds it does, and checks the drawing at
// the new size.
void resized(const std::string& name, QWebEngineView* pane, int width, int height,
             const QString& folder, const QString& out, int cellWidth)
{
    pane->resize(width, height);
    const QImage drawn = settled(pane);
    drawn.save(out + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png"));
    check(drawn.width() == width && drawn.height() == height,
          name + ": the pane is " + std::to_string(width) + "x" + std::to_string(height));
    checkDrawing(name, pane, drawn, folder, cellWidth);
}
}  // namespace
}  // namespace kuvra

int main(int argc, char* argv[])
{
    using namespace kuvra;
    if (argc < 3) {
        std::fprintf(stderr, "usage: kuvra_chart_drawing_check FOLDER OUT_FOLDER\n");
        return 2;
    }
    // The engine set up as kuvra-pane sets it up (its sandbox off only for the superuser).
    hardenEngineEnvironment(runningAsSuperuser());
    useSoftwareRendering();
    PaneHostServer::registerSchemes();
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);

    quint64 paneWindow = 0;
    QtTimerSource timers;
    PaneHostServer server(
        [&paneWindow](const QByteArray& text) {
            if (const auto window = parsePaneWindow(text.trimmed()))
                paneWindow = window->windowId;
        },
        timers, false);
    server.handle(sizeLine(PaneRole::Chart, kWidth, kHeight));
    auto* pane = qobject_cast<QWebEngineView*>(QWidget::find(static_cast<WId>(paneWindow)));
    if (pane == nullptr) {
        std::printf("FAIL: the chart pane's window was not announced\n");
        return 1;
    }
    pane->move(0, 0);
    QWebEngineView plain;
    plain.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    plain.setGeometry(0, kHeight + 20, kWidth, kHeight);
    plain.show();

    const Written written = writtenPage();
    compare(QStringLiteral("canvases"), written, true, true, server, pane, plain, folder, out);
    // The same chart wider (3, 4 and 6 pixels a cell: the label column and the scroll bar take
    // about 95 pixels), then in a small pane, where today's row stays in view.
    plain.hide();
    resized("wider-3", pane, 1000, kHeight, folder, out, 3);
    resized("wider-4", pane, 1300, kHeight, folder, out, 4);
    resized("wider-6", pane, 1850, kHeight, folder, out, 6);
    resized("small", pane, 380, 236, folder, out, 2);
    resized("back", pane, kWidth, kHeight, folder, out, 2);
    plain.show();
    compare(QStringLiteral("no-slots"), written, false, true, server, pane, plain, folder, out);
    compare(QStringLiteral("no-day"), written, true, false, server, pane, plain, folder, out);
    std::printf("%s\n", failures == 0 ? "all checks hold" : "some checks failed");
    return failures == 0 ? 0 : 1;
}

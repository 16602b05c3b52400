// Does the chart pane draw the chart as the engine draws the page as written? Run on a real X
// display by tests/e2e/chart_drawing.sh, in the folder that holds the two pictures.
//
// For each case below, the pane host's own chart pane (PaneHostServer, the chart scheme and the
// canvas page, as kuvra-pane runs them) and a plain web view (the file as it is) draw the
// page writer's output side by side at the same size, scrolled to "#latest"; once both have
// stopped changing, their pixels must be the same, every one of them. The page is written for a
// map with all three kinds of slot on weekday and weekend rows, with its swap file. Cases:
//   canvases  the swap file beside the page and the refresh's day in the address: the page
//             must reach the engine as canvases, and a canvas's tip is the label of the cell
//             under the pointer
//   no-slots  the day, but no swap file beside the page: the page reaches the engine as written
//   no-day    the swap file, but no day in the address: the page reaches the engine as written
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
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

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
            // Runs of every kind and lone cells between them; an empty slot every seventh.
            const int kind = (slot / 5 + offset) % 3;
            if (slot % 7 == 3)
                continue;
            map.store(key, kind == 0 ? "0" : kind == 1 ? "1" : slot % 2 ? "0" : "1");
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
    const int canvases =
        evaluate(page, QStringLiteral("document.querySelectorAll('canvas').length")).toInt();
    const int pictures =
        evaluate(page, QStringLiteral("document.querySelectorAll('img').length")).toInt();
    if (asCanvases) {
        check(canvases == kChartDays && pictures == 0,
              name.toStdString() + ": the pane got a canvas a day and no pictures (" +
                  std::to_string(canvases) + ", " + std::to_string(pictures) + ")");
        // The tip under the pointer once it has come to today's row: the element there is
        // titled with the label of cell 4, slot 00:20 ("0" or "1"); cell 3 is empty.
        const QString tip =
            evaluate(page,
                     QStringLiteral(
                         "(function(){var cs=document.querySelectorAll('canvas'),c=cs[cs.length-1],"
                         "r=c.getBoundingClientRect();c.dispatchEvent(new MouseEvent('mousemove',"
                         "{clientX:r.left+4*2+1,clientY:r.top+5}));"
                         "function tip(x){var e=document.elementFromPoint(x,r.top+5);"
                         "return e&&e.title||'';}"
                         "return tip(r.left+4*2+1)+'|'+tip(r.left+3*2+1);})()"))
                .toString();
        check(tip == QStringLiteral("00:20|"),
              name.toStdString() + ": the tip of a cell is its label, none on an empty cell (" +
                  tip.toStdString() + ")");
    } else {
        check(canvases == 0, name.toStdString() + ": the pane got the page as written");
    }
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
    compare(QStringLiteral("no-slots"), written, false, true, server, pane, plain, folder, out);
    compare(QStringLiteral("no-day"), written, true, false, server, pane, plain, folder, out);
    std::printf("%s\n", failures == 0 ? "all checks hold" : "some checks failed");
    return failures == 0 ? 0 : 1;
}

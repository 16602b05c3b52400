// The refresh of a full 91-day log inside the window, as the refresh button runs it, on real
// time and the real event loop (the offscreen platform, fakes for the system's services): its
// wall time, and how often and how late the window's events got their turn.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/qt/timer_source.h"
#include "support/desktop_fakes.h"
#include "support/fakes.h"
#include "support/full_log.h"
#include "support/temp_dir.h"
#include "window/main_window.h"

namespace {

using namespace std::chrono;

using kuvra::test::writeFullLog;

void BM_RefreshInTheWindow(benchmark::State& state)
{
    using namespace kuvra;
    test::TempDir dir;
    test::FakeDesktop desktop;
    test::FakeClock clock{{2024, 2, 3, 9, 7, 30}};
    QtTimerSource timers;
    test::FakeScreenSaver screenSaver;
    DesktopServices services{clock,
                             timers,
                             nativeFileSystem(),
                             screenSaver,
                             desktop.instance,
                             desktop.tray,
                             desktop.messages,
                             desktop.activation,
                             desktop.panes,
                             [&dir] { return QString::fromStdString(dir.path()); }};
    // The clock stands in a second that is not due: the tick, on real time, records nothing.
    DesktopProgram program(services);
    if (!program.controller().start()) {
        state.SkipWithError("the window did not start");
        return;
    }

    // A stand-in for the window's own events: a zero timer, due at every turn of the loop.
    long turns = 0;
    qint64 longestGapNs = 0;
    QElapsedTimer sinceTurn;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTurn.nsecsElapsed());
        sinceTurn.restart();
        ++turns;
    });
    for (auto _ : state) {
        state.PauseTiming();
        writeFullLog(dir.file("Kuvra.log"));
        probe.start(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        sinceTurn.start();
        program.controller().refresh();
        state.PauseTiming();
        longestGapNs = std::max(longestGapNs, sinceTurn.nsecsElapsed());
        probe.stop();
        state.ResumeTiming();
    }
    state.counters["event_loop_turns"] =
        benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
    state.counters["longest_gap_ms"] = static_cast<double>(longestGapNs) / 1e6;
    if (!desktop.messages.shown.empty())
        state.SkipWithError("the refresh failed");
}

}  // namespace

BENCHMARK(BM_RefreshInTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

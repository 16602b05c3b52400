// How long the window's thread waits on the Linux screen-saver query at a due tick, on a real
// session bus of its own: with no screen-saver service at all, and with every service present
// and never answering (the query's one shared deadline).
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/system_screen_saver.h"
#include "support/private_session_bus.h"
#include "support/temp_dir.h"

namespace {

std::unique_ptr<kuvra::ScreenSaver> saver;
QProcess* silent = nullptr;

void noService(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(saver->running());
}

// Runs after noService: the services come now and stay.
void everyServiceSilent(benchmark::State& state)
{
    if (silent == nullptr) {
        silent = new QProcess;
        silent->start(
            QStringLiteral(KUVRA_SILENT_SCREEN_SAVER),
            {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver"),
             QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("org.cinnamon.ScreenSaver")});
        if (!silent->waitForStarted(5000) || !silent->waitForReadyRead(10000) ||
            silent->readLine().trimmed() != "ready") {
            state.SkipWithError("the silent screen-saver service did not start");
            return;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(saver->running());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kuvra::test::TempDir folder;
    kuvra::test::PrivateSessionBus bus(QString::fromStdString(folder.path()), {});
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit().constData(), 1);
    ::unsetenv("DISPLAY");  // the bus alone: the X server's answers take well under a millisecond
    saver = kuvra::makeSystemScreenSaver();

    benchmark::RegisterBenchmark("ScreenSaverQuery/NoService", noService)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
    benchmark::RegisterBenchmark("ScreenSaverQuery/EveryServiceSilent", everyServiceSilent)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (silent != nullptr) {
        silent->kill();
        silent->waitForFinished(5000);
        delete silent;
    }
    saver.reset();
    return 0;
}

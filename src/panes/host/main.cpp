// kuvra-pane: renders the window's two browser panes in a process of their own (see PaneHost).
// It talks with the window program over the local socket named in its environment, and ends
// at "quit" or when that connection closes, so that it never outlives the window program.
#include <QApplication>
#include <QLocalSocket>

#include <cstdio>
#include <vector>

#include "panes/host/engine_environment.h"
#include "panes/host/pane_host_server.h"
#include "panes/protocol/pane_host_protocol.h"
#include "platform/display_platform.h"
#include "platform/qt/timer_source.h"
#include "platform/software_rendering.h"
#include "platform/standard_streams.h"
#include "platform/superuser.h"

namespace {

// Set (to anything) to let the web engine's own diagnostics through to standard error.
const char* const kEngineOutputVariable = "KUVRA_ENGINE_OUTPUT";

}  // namespace

int main(int argc, char* argv[])
{
    // The engine and its libraries write dozens of diagnostics at every start; the terminal
    // gets only this helper's own lines, unless the engine's are asked for.
    std::FILE* own = qEnvironmentVariableIsEmpty(kEngineOutputVariable)
                         ? kuvra::setStandardStreamsAside()
                         : stderr;
    const bool superuser = kuvra::runningAsSuperuser();
    kuvra::hardenEngineEnvironment(superuser);
    const QByteArray channelName = qgetenv(kuvra::kPaneChannelVariable);
    qunsetenv(kuvra::kPaneChannelVariable);  // the engine's own processes have no use for it
    kuvra::useSoftwareRendering();
    // The same window system as the program, whose window holds this one's.
    kuvra::chooseDisplayPlatform();
    kuvra::PaneHostServer::registerSchemes();
    std::vector<char*> arguments = kuvra::withoutWeakeningArguments(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    QApplication app(count, arguments.data());
    QApplication::setQuitOnLastWindowClosed(false);

    if (channelName.isEmpty()) {
        std::fprintf(own, "kuvra-pane: %s is not set; this helper is started by kuvra\n",
                     kuvra::kPaneChannelVariable);
        return 2;
    }
    QLocalSocket channel;
    channel.setReadBufferSize(4 * kuvra::kMaxPaneLineBytes);
    channel.connectToServer(QString::fromLocal8Bit(channelName));
    if (!channel.waitForConnected(10000)) {
        std::fprintf(own, "kuvra-pane: cannot reach the window program: %s\n",
                     channel.errorString().toLocal8Bit().constData());
        return 1;
    }

    // Without its sandbox the engine shows only our own chart, never a page from the network.
    kuvra::QtTimerSource timers;
    kuvra::PaneHostServer server(
        [&channel](const QByteArray& line) {
            channel.write(line);
            channel.flush();
        },
        timers, !superuser, own);
    kuvra::PaneLineReader reader;
    const auto readCommands = [&] {
        for (const QByteArray& line : reader.take(channel.readAll()))
            server.handle(line);
    };
    QObject::connect(&channel, &QLocalSocket::readyRead, &server, readCommands);
    QObject::connect(&channel, &QLocalSocket::disconnected, &app, &QApplication::quit);
    readCommands();  // what arrived while connecting
    if (channel.state() != QLocalSocket::ConnectedState)
        return 0;
    return QApplication::exec();
}

// kuvra-pane: renders the window's two browser panes in a process of their own (see PaneHost).
// It reads its commands on standard input and ends at "quit" or when the input closes, so that
// it never outlives the window program.
#include <QApplication>
#include <QMetaObject>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "panes/host/pane_host_server.h"
#include "platform/display_platform.h"
#include "platform/software_rendering.h"
#include "platform/superuser.h"

int main(int argc, char* argv[])
{
    // Chromium refuses to start its sandbox as root; an ordinary user keeps it.
    if (kuvra::runningAsSuperuser())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    kuvra::useSoftwareRendering();
    // The same window system as the program, whose window holds this one's.
    kuvra::chooseDisplayPlatform();
    kuvra::PaneHostServer::registerSchemes();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    kuvra::PaneHostServer server([](const QByteArray& line) {
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    });

    // Standard input is read on a thread of its own (a pipe cannot be watched by the event loop
    // on every system); each line is handled on the main thread, and none after the loop ended.
    struct Gate {
        std::mutex mutex;
        bool open = true;
    };
    const auto gate = std::make_shared<Gate>();
    std::thread reader([gate, &server] {
        std::string line;
        bool more = true;
        while (more) {
            more = static_cast<bool>(std::getline(std::cin, line));
            const std::lock_guard<std::mutex> lock(gate->mutex);
            if (!gate->open)
                return;
            if (!more) {
                QMetaObject::invokeMethod(&server, [] { QApplication::quit(); });
                return;
            }
            QMetaObject::invokeMethod(&server, [&server, text = QByteArray::fromStdString(line)] {
                server.handle(text);
            });
        }
    });
    reader.detach();

    const int status = QApplication::exec();
    const std::lock_guard<std::mutex> lock(gate->mutex);
    gate->open = false;
    return status;
}

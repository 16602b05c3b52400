// The yardstick of the chart's speed: the plain engine, a QWebEngineView with nothing of the
// program's own, drawing the chart page exactly as it is on disk, with the same software
// rendering as kuvra-pane. Its window sits unmanaged at X,Y with size W x H, so that a frame
// watcher can look at it. Prints "loaded <epoch ms>" at the end of the load and ends
// SECONDS after it.
//
// usage: plain_view URL X Y W H SECONDS
// Built by the measurement scripts with g++ against Qt6WebEngineWidgets.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: plain_view URL X Y W H SECONDS\n");
        return 2;
    }
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QApplication app(argc, argv);
    QWebEngineView view;
    view.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    view.move(QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]).toInt());
    view.resize(QString::fromLocal8Bit(argv[4]).toInt(), QString::fromLocal8Bit(argv[5]).toInt());
    const int seconds = QString::fromLocal8Bit(argv[6]).toInt();
    QObject::connect(&view, &QWebEngineView::loadFinished, [seconds](bool) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::printf("loaded %lld\n", static_cast<long long>(now.count()));
        std::fflush(stdout);
        QTimer::singleShot(seconds * 1000, [] { QApplication::quit(); });
    });
    view.show();
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
    return QApplication::exec();
}

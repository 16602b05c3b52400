// A stand-in for kuvra-pane in the pane client's tests: it speaks the channel as the helper does
// and writes down what happens to it, without a web engine.
// Usage: fake_pane_host RUNS HEARD [--say LINE]... [--still WxH RRGGBB]... [--print LINE]...
//                       [--second] [--crash] [--crash-after-connect] [--crash-when FILE]
//   RUNS gets "run" at the start, "ended" at quit or when the channel closes, and whether the
//   window refused the connection --second made; HEARD gets every line the window sent. --say sends
//   LINE on the channel, --still sends a still of the chart pane, W x H pixels of one colour,
//   --print writes LINE on standard output, --second tries a second connection to the channel
//   after the first, --crash ends at once without a word, --crash-after-connect once it has
//   been told the chart's address, --crash-when once FILE exists (so that a test decides how
//   long it ran first).
#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "panes/protocol/pane_host_protocol.h"

namespace {

void append(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(text);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    const QString runs = args[1];
    const QString heard = args[2];
    append(runs, "run\n");
    if (args.contains(QStringLiteral("--crash")))
        std::_Exit(9);
    if (const qsizetype at = args.indexOf(QStringLiteral("--crash-when"));
        at >= 0 && at + 1 < args.size()) {
        while (!QFile::exists(args[at + 1]))
            QThread::msleep(5);
        std::_Exit(9);
    }

    const QString address = qEnvironmentVariable(kuvra::kPaneChannelVariable);
    QLocalSocket channel;
    channel.connectToServer(address);
    if (!channel.waitForConnected(5000)) {
        append(runs, "no channel\n");
        return 1;
    }
    for (int i = 3; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--say"))
            channel.write(args[i + 1].toUtf8() + '\n');
        if (args[i] == QLatin1String("--still") && i + 2 < args.size()) {
            const QStringList size = args[i + 1].split(QLatin1Char('x'));
            const int w = size.value(0).toInt();
            const int h = size.value(1).toInt();
            const quint32 pixel = 0xFF000000u | args[i + 2].toUInt(nullptr, 16);
            QByteArray pixels;
            for (int p = 0; p < w * h; ++p)
                pixels.append(reinterpret_cast<const char*>(&pixel), 4);
            channel.write(kuvra::stillMessage(kuvra::PaneRole::Chart, w, h, pixels));
        }
        if (args[i] == QLatin1String("--print"))
            std::printf("%s\n", qPrintable(args[i + 1]));
    }
    channel.flush();
    std::fflush(stdout);
    if (args.contains(QStringLiteral("--crash-after-connect"))) {
        // Killed once the window has told it the chart's address, as a helper at work is.
        kuvra::PaneLineReader lines;
        while (channel.waitForReadyRead(5000)) {
            for (const QByteArray& line : lines.take(channel.readAll())) {
                append(heard, line + '\n');
                if (line.startsWith("navigate chart"))
                    std::_Exit(9);
            }
        }
        return 1;
    }
    if (args.contains(QStringLiteral("--second"))) {
        // The connection itself may be taken by the system before the window stops listening;
        // what counts is that the window closes it without a word.
        QLocalSocket second;
        second.connectToServer(address);
        if (!second.waitForConnected(2000)) {
            append(runs, "second refused\n");
        } else {
            second.write("chart 4343\n");
            second.waitForBytesWritten(1000);
            const bool closed = second.waitForDisconnected(3000) ||
                                second.state() == QLocalSocket::UnconnectedState;
            const bool answered = second.bytesAvailable() > 0;
            append(runs, closed && !answered ? "second refused\n" : "second served\n");
        }
    }

    kuvra::PaneLineReader reader;
    bool ended = false;
    const auto finish = [&] {
        if (std::exchange(ended, true))
            return;
        append(runs, "ended\n");
        QCoreApplication::quit();
    };
    QObject::connect(&channel, &QLocalSocket::readyRead, &app, [&] {
        for (const QByteArray& line : reader.take(channel.readAll())) {
            append(heard, line + '\n');
            if (line == "quit")
                finish();
        }
    });
    QObject::connect(&channel, &QLocalSocket::disconnected, &app, finish);
    return QCoreApplication::exec();
}

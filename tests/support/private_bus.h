#pragma once

#include <QProcess>
#include <QString>

#include <stdexcept>

namespace kuvra::test {

// Starts a dbus-daemon of the test's own on `configFile` in `daemon` and returns the address it
// prints. The private session and system buses differ only in the configuration they write.
inline QString startPrivateBus(QProcess& daemon, const QString& configFile)
{
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    daemon.setArguments({QStringLiteral("--config-file=") + configFile, QStringLiteral("--nofork"),
                         QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    daemon.start();
    if (!daemon.waitForStarted(5000))
        throw std::runtime_error("dbus-daemon did not start");
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(5000))
            throw std::runtime_error("dbus-daemon printed no address");
    }
    return QString::fromUtf8(daemon.readLine()).trimmed();
}

inline void stopPrivateBus(QProcess& daemon)
{
    daemon.kill();
    daemon.waitForFinished(5000);
}

}  // namespace kuvra::test

/*
 * Runs a private session bus whose services leave a trace when something asks for them. The
 * constructor first writes the start script, one service file per name and the bus configuration,
 * then starts the daemon, which reads them. A test connects to address() and later asks started(),
 * which only looks for the file that the script leaves.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

#include "support/private_bus.h"

namespace kuvra::test {

// A real dbus-daemon of the test's own, in `folder`, that can activate the services named in
// `activatable`: each is "started" by a script that only leaves the file started-<name> in
// `folder` and fails, so a test sees whether anything asked for the service to be started.
class PrivateSessionBus {
public:
    PrivateSessionBus(const QString& folder, const QStringList& activatable) : folder_(folder)
    {
        QDir(folder).mkpath(QStringLiteral("services"));
        const QString starter = folder + QStringLiteral("/start-service.sh");
        // `%1` becomes the folder now, while `$1` stays for the shell: it is the service name that
        // the Exec line passes.
        write(starter, QStringLiteral("#!/bin/sh\ntouch \"%1/started-$1\"\nexit 1\n").arg(folder));
        // The daemon runs this file directly, so it needs the owner's execute bit.
        QFile::setPermissions(starter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name : activatable) {
            write(folder + QStringLiteral("/services/") + name + QStringLiteral(".service"),
                  QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %1\n").arg(name, starter));
        }
        // With unix:dir the daemon chooses the socket's name itself, so the address is known only
        // from what it prints.
        write(folder + QStringLiteral("/bus.conf"),
              QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>"
                             "<listen>unix:dir=%1</listen>"
                             "<servicedir>%1/services</servicedir>"
                             "<policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n")
                  .arg(folder));
        // If this throws, ~PrivateSessionBus() does not run; QProcess's own destructor then ends a
        // daemon that had started.
        address_ = startPrivateBus(daemon_, folder + QStringLiteral("/bus.conf"));
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus() { stopPrivateBus(daemon_); }

    const QString& address() const { return address_; }
    bool started(const QString& name) const
    {
        return QFile::exists(folder_ + QStringLiteral("/started-") + name);
    }

private:
    static void write(const QString& path, const QString& text)
    {
        // The file closes when write() returns, so its text is out of Qt's buffer before the
        // daemon starts.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    QString folder_;
    QProcess daemon_;
    QString address_;
};

}  // namespace kuvra::test

#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <stdexcept>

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
        write(starter, QStringLiteral("#!/bin/sh\ntouch \"%1/started-$1\"\nexit 1\n").arg(folder));
        QFile::setPermissions(starter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const QString& name : activatable) {
            write(folder + QStringLiteral("/services/") + name + QStringLiteral(".service"),
                  QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 %1\n").arg(name, starter));
        }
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
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(
            {QStringLiteral("--config-file=") + folder + QStringLiteral("/bus.conf"),
             QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
             QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(5000))
            throw std::runtime_error("dbus-daemon did not start");
        while (!daemon_.canReadLine()) {
            if (!daemon_.waitForReadyRead(5000))
                throw std::runtime_error("dbus-daemon printed no address");
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus()
    {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    const QString& address() const { return address_; }
    bool started(const QString& name) const
    {
        return QFile::exists(folder_ + QStringLiteral("/started-") + name);
    }

private:
    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    QString folder_;
    QProcess daemon_;
    QString address_;
};

}  // namespace kuvra::test

#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <stdexcept>

#include "support/private_bus.h"

namespace kuvra::test {

// A real dbus-daemon of the test's own configured as a system bus (its own socket in `folder`,
// a policy that lets everything through, no service activation), for system services that
// cannot run on a test machine, such as logind. Point DBUS_SYSTEM_BUS_ADDRESS at address().
class PrivateSystemBus {
public:
    explicit PrivateSystemBus(const QString& folder)
    {
        const QString socket = folder + QStringLiteral("/system_bus_socket");
        QFile config(folder + QStringLiteral("/system.conf"));
        const QString text =
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type>"
                           "<listen>unix:path=%1</listen>"
                           "<auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\" "
                           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n")
                .arg(socket);
        if (!config.open(QIODevice::WriteOnly) || config.write(text.toUtf8()) < 0)
            throw std::runtime_error("cannot write the system bus's configuration");
        config.close();
        address_ = startPrivateBus(daemon_, config.fileName());
    }
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;
    ~PrivateSystemBus() { stopPrivateBus(daemon_); }

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

}  // namespace kuvra::test

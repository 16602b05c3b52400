#include "platform/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace kuvra {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Long enough for a service that is slow to start; short enough for the end of the program.
constexpr int kReplyMs = 2000;

}  // namespace

bool sendDesktopNotification(const QString& title, const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    // Only a service that is there (or that the bus can start) is asked; without one the tray's
    // balloon says it.
    const QString service = QString::fromLatin1(kService);
    if (!bus.interface()->isServiceRegistered(service).value() &&
        !bus.interface()->activatableServiceNames().value().contains(service))
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                                         service, QStringLiteral("Notify"));
    notify << QStringLiteral("Kuvra") << quint32(0) << QStringLiteral("dialog-information") << title
           << text.toHtmlEscaped() << QStringList() << QVariantMap() << qint32(-1);
    const QDBusMessage reply = bus.call(notify, QDBus::Block, kReplyMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool noticeNeedsBox(NoticeCause)
{
    return false;
}

}  // namespace kuvra

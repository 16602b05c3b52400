// A stand-in for logind on a system bus of the test's own (logind itself needs systemd as init):
// it owns org.freedesktop.login1, answers the Session properties LockedHint and IdleHint at every
// session path (the "auto" one and any id), the Manager's GetSession and GetSessionByPID, and
// emits the Manager's PrepareForSleep when told. It prints one line per call it receives
// ("<path> <interface>.<member>"), and "ready" once it owns its name.
//
// The test drives it over the same bus, at /control with the interface org.kuvra.LogindStandIn:
// SetLocked(b), SetStalled(b) (a stalled logind takes every question and never answers), and
// PrepareForSleep(b).
// Usage: kuvra-logind-stand-in [--locked] [--stalled]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <cstdio>

namespace {

const QString kSessionPrefix = QStringLiteral("/org/freedesktop/login1/session/");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kControl = QStringLiteral("org.kuvra.LogindStandIn");

class StandIn final : public QDBusVirtualObject {
public:
    bool locked = false;
    bool stalled = false;

    QString introspect(const QString& /*path*/) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        std::printf("%s %s.%s\n", qPrintable(message.path()), qPrintable(message.interface()),
                    qPrintable(message.member()));
        std::fflush(stdout);
        const QList<QVariant> args = message.arguments();
        if (message.interface() == kControl) {
            const bool on = !args.isEmpty() && args.constFirst().toBool();
            if (message.member() == QStringLiteral("SetLocked"))
                locked = on;
            else if (message.member() == QStringLiteral("SetStalled"))
                stalled = on;
            else if (message.member() == QStringLiteral("PrepareForSleep"))
                bus.send(QDBusMessage::createSignal(kManagerPath, kManager,
                                                    QStringLiteral("PrepareForSleep"))
                         << on);
            bus.send(message.createReply());
            return true;
        }
        if (stalled)
            return true;  // taken, and never answered
        if (message.path().startsWith(kSessionPrefix) && message.interface() == kProperties) {
            if (message.member() == QStringLiteral("Get") && args.size() == 2 &&
                args[0].toString() == kSession) {
                const QString name = args[1].toString();
                if (name == QStringLiteral("LockedHint") || name == QStringLiteral("IdleHint")) {
                    const bool value = name == QStringLiteral("LockedHint") ? locked : false;
                    bus.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
                    return true;
                }
            }
            if (message.member() == QStringLiteral("GetAll")) {
                QVariantMap all;
                all.insert(QStringLiteral("LockedHint"), locked);
                all.insert(QStringLiteral("IdleHint"), false);
                bus.send(message.createReply(all));
                return true;
            }
        }
        if (message.path() == kManagerPath && message.interface() == kManager &&
            (message.member() == QStringLiteral("GetSession") ||
             message.member() == QStringLiteral("GetSessionByPID"))) {
            bus.send(message.createReply(
                QVariant::fromValue(QDBusObjectPath(kSessionPrefix + QStringLiteral("c1")))));
            return true;
        }
        bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("not offered by the stand-in")));
        return true;
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList options = QCoreApplication::arguments().mid(1);
    StandIn standIn;
    standIn.locked = options.contains(QStringLiteral("--locked"));
    standIn.stalled = options.contains(QStringLiteral("--stalled"));
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() ||
        !bus.registerVirtualObject(QStringLiteral("/"), &standIn, QDBusConnection::SubPath))
        return 1;
    if (!bus.registerService(QStringLiteral("org.freedesktop.login1")))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

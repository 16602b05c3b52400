// A screen-saver service that is there and never answers: it owns every name it is given on the
// session bus, takes every call to any path, prints one line per call ("<path> <member>") and
// never replies. Prints "ready" once it owns all its names.
// Usage: kuvra-silent-screen-saver NAME...
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class SilentObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& /*bus*/) override
    {
        std::printf("%s %s\n", qPrintable(message.path()), qPrintable(message.member()));
        std::fflush(stdout);
        return true;  // taken, and no reply is ever sent
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentObject object;
    if (!bus.isConnected() ||
        !bus.registerVirtualObject(QStringLiteral("/"), &object, QDBusConnection::SubPath))
        return 1;
    const QStringList names = QCoreApplication::arguments().mid(1);
    for (const QString& name : names) {
        if (!bus.registerService(name))
            return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

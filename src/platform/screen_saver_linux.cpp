// Linux has no single answer to "is the screen saver running": the desktop's screen-saver
// service may say so over D-Bus, or the X server's MIT-SCREEN-SAVER extension may. Every source
// is asked in turn, each with a short bounded wait, and the first "yes" wins.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QString>
#include <QVariant>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <array>

#include "platform/system_screen_saver.h"

namespace kuvra {
namespace {

// A silent or hung service must not stall the window's thread for long.
constexpr int kDbusTimeoutMs = 200;

struct DbusScreenSaver {
    const char* service;
    const char* path;
    const char* interface;
};

constexpr std::array<DbusScreenSaver, 5> kDbusScreenSavers{{
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
}};

// True only when the service answers GetActive with true; no bus, no service, a timeout or an
// unexpected reply all count as "not active".
bool dbusSaysActive(const DbusScreenSaver& saver)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
        QString::fromLatin1(saver.interface), QStringLiteral("GetActive"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDbusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().toBool();
}

class LinuxScreenSaver final : public ScreenSaver {
public:
    ~LinuxScreenSaver() override
    {
        if (ownDisplay_ != nullptr)
            XCloseDisplay(ownDisplay_);
    }

    std::int32_t running() override
    {
        for (const DbusScreenSaver& saver : kDbusScreenSavers) {
            if (dbusSaysActive(saver))
                return 1;
        }
        return xServerSaysOn() ? 1 : 0;
    }

private:
    // Qt's own connection when the program runs on X11; otherwise one opened for this query
    // (for example under XWayland), or none at all.
    Display* display()
    {
        if (auto* x11 = qGuiApp != nullptr
                            ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                            : nullptr) {
            return x11->display();
        }
        if (!triedOwnDisplay_) {
            triedOwnDisplay_ = true;
            ownDisplay_ = XOpenDisplay(nullptr);
        }
        return ownDisplay_;
    }

    bool xServerSaysOn()
    {
        Display* dpy = display();
        if (dpy == nullptr)
            return false;
        int eventBase = 0;
        int errorBase = 0;
        // Without the extension the query itself would raise an X error.
        if (!XScreenSaverQueryExtension(dpy, &eventBase, &errorBase))
            return false;
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info == nullptr)
            return false;
        bool on = false;
        if (XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info) != 0)
            on = info->state == ScreenSaverOn;
        XFree(info);
        return on;
    }

    Display* ownDisplay_ = nullptr;
    bool triedOwnDisplay_ = false;
};

}  // namespace

std::unique_ptr<ScreenSaver> makeSystemScreenSaver()
{
    return std::make_unique<LinuxScreenSaver>();
}

}  // namespace kuvra

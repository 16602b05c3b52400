// Linux has no single answer to "is the screen saver running": the desktop's screen-saver
// service may say so over D-Bus, xscreensaver says so in a property of the root window, and the
// X server's own saver through the MIT-SCREEN-SAVER extension. All are asked at every sample,
// and any "yes" wins. The D-Bus questions go out together and share one deadline, so that a
// silent or hung service costs the window's thread that deadline once, not once per service.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QString>
#include <QVariant>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <array>
#include <vector>

#include "platform/system_screen_saver.h"

namespace kuvra {
namespace {

// Every D-Bus answer that is not in by then counts as "not active".
constexpr int kDbusDeadlineMs = 150;

struct DbusScreenSaver {
    const char* service;
    const char* path;
    const char* interface;
};

// KDE's service answers on the freedesktop name at the second path.
constexpr std::array<DbusScreenSaver, 5> kDbusScreenSavers{{
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver"},
}};

// xscreensaver's first number in _SCREENSAVER_STATUS: 0 while the screen is neither blanked
// nor locked.
bool xscreensaverSaysOn(Display* dpy, Atom status)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), status, 0, 1, False, XA_INTEGER, &type,
                           &format, &count, &remaining, &data) != Success)
        return false;
    // Format 32 comes back as an array of long, whatever long's width.
    const bool on = type == XA_INTEGER && format == 32 && count >= 1 &&
                    reinterpret_cast<const long*>(data)[0] != 0;
    if (data != nullptr)
        XFree(data);
    return on;
}

bool xServerSaverOn(Display* dpy)
{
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

class LinuxScreenSaver final : public ScreenSaver {
public:
    // The session bus is connected now, not at the first due tick.
    LinuxScreenSaver() : bus_(QDBusConnection::sessionBus()) {}

    ~LinuxScreenSaver() override
    {
        if (ownDisplay_ != nullptr)
            XCloseDisplay(ownDisplay_);
    }

    std::int32_t running() override
    {
        std::vector<QDBusPendingCall> calls = askDbus();
        // The X server answers while the D-Bus questions are on their way.
        bool on = xSaysOn();
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            const QDBusMessage reply = call.reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                reply.arguments().constFirst().toBool())
                on = true;
        }
        return on ? 1 : 0;
    }

private:
    std::vector<QDBusPendingCall> askDbus()
    {
        std::vector<QDBusPendingCall> calls;
        if (!bus_.isConnected())
            return calls;
        calls.reserve(kDbusScreenSavers.size());
        for (const DbusScreenSaver& saver : kDbusScreenSavers) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                QString::fromLatin1(saver.interface), QStringLiteral("GetActive"));
            // A service that is not running is not started by being asked.
            call.setAutoStartService(false);
            calls.push_back(bus_.asyncCall(call, kDbusDeadlineMs));
        }
        return calls;
    }

    bool xSaysOn()
    {
        Display* dpy = display();
        if (dpy == nullptr)
            return false;
        if (statusAtom_ == None)
            statusAtom_ = XInternAtom(dpy, "_SCREENSAVER_STATUS", False);
        return xscreensaverSaysOn(dpy, statusAtom_) || xServerSaverOn(dpy);
    }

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

    QDBusConnection bus_;
    Display* ownDisplay_ = nullptr;
    bool triedOwnDisplay_ = false;
    Atom statusAtom_ = None;
};

}  // namespace

std::unique_ptr<ScreenSaver> makeSystemScreenSaver()
{
    return std::make_unique<LinuxScreenSaver>();
}

}  // namespace kuvra

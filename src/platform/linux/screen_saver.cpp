// Linux has no single answer to "is the screen saver running": the desktop's screen-saver
// service may say so over D-Bus, xscreensaver says so in a property of the root window, the X
// server's own saver through the MIT-SCREEN-SAVER extension, and logind knows whether the
// session is locked (LockedHint), whatever locked it. All are asked at every sample, and any
// "yes" wins.
//
// Every question goes out at once and they share one deadline, so that a silent or hung service,
// or an X server that does not answer, costs the window's thread that deadline once, not once
// per service and never more. The X questions go over a connection of the query's own, read
// with a timeout; a question the server has not answered is given up, not waited for again.
// (Asked through Xlib, a hung server held the thread until it answered.)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <poll.h>
#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_screen_saver.h"

namespace kuvra {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Every answer that is not in by then counts as "not active".
constexpr int kDeadlineMs = 150;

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

// logind's object of a session: its id escaped as systemd escapes object path labels (every
// byte but a letter, or a digit after the first, as "_" and two hex digits). Without an id, the
// object logind resolves to the caller's own session.
QString logindSessionPath()
{
    const char* id = std::getenv("XDG_SESSION_ID");
    if (id == nullptr || *id == '\0')
        return QStringLiteral("/org/freedesktop/login1/session/auto");
    QString path = QStringLiteral("/org/freedesktop/login1/session/");
    const char* hex = "0123456789abcdef";
    for (const char* c = id; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        const bool laterDigit = c != id && byte >= '0' && byte <= '9';
        if (letter || laterDigit) {
            path += QLatin1Char(static_cast<char>(byte));
        } else {
            path += QLatin1Char('_');
            path += QLatin1Char(hex[byte >> 4]);
            path += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return path;
}

// The X server's answers over a connection of this query's own. No events are asked for;
// the few the server sends to every client are thrown away at each question.
class XQuestions {
public:
    XQuestions()
    {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_) != 0)
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return;
        root_ = screens.data->root;
        // Two round trips at the start, as every X client makes while the server answers it;
        // the questions after them never wait past their deadline.
        const char name[] = "_SCREENSAVER_STATUS";
        if (auto* atom = xcb_intern_atom_reply(
                connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr)) {
            statusAtom_ = atom->atom;
            std::free(atom);
        }
        const xcb_query_extension_reply_t* extension =
            xcb_get_extension_data(connection_, &xcb_screensaver_id);
        extension_ = extension != nullptr && extension->present != 0;
        const xcb_query_extension_reply_t* dpms = xcb_get_extension_data(connection_, &xcb_dpms_id);
        dpms_ = dpms != nullptr && dpms->present != 0;
        usable_ = statusAtom_ != XCB_ATOM_NONE;
    }
    XQuestions(const XQuestions&) = delete;
    XQuestions& operator=(const XQuestions&) = delete;
    ~XQuestions() { xcb_disconnect(connection_); }

    // False when no X server answered at the start: nothing will be asked of one.
    bool connected() const { return usable_; }

    // Sends this question's requests, giving up the last question's unanswered ones.
    void ask()
    {
        for (unsigned int sequence : unanswered_)
            xcb_discard_reply(connection_, sequence);
        unanswered_.clear();
        if (!usable_ || xcb_connection_has_error(connection_) != 0)
            return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
        propertyCookie_ =
            xcb_get_property(connection_, 0, root_, statusAtom_, XCB_ATOM_INTEGER, 0, 1).sequence;
        unanswered_.push_back(propertyCookie_);
        if (extension_) {
            infoCookie_ = xcb_screensaver_query_info(connection_, root_).sequence;
            unanswered_.push_back(infoCookie_);
        }
        if (dpms_) {
            dpmsCookie_ = xcb_dpms_info(connection_).sequence;
            unanswered_.push_back(dpmsCookie_);
        }
        xcb_flush(connection_);
    }

    // True when the answers in by `deadline` say a screen saver runs.
    bool saysOn(SteadyClock::time_point deadline)
    {
        bool on = false;
        if (unanswered_.empty())
            return false;
        if (void* reply = wait(propertyCookie_, deadline)) {
            // xscreensaver's first number: 0 while the screen is neither blanked nor locked.
            auto* property = static_cast<xcb_get_property_reply_t*>(reply);
            if (property->type == XCB_ATOM_INTEGER && property->format == 32 &&
                xcb_get_property_value_length(property) >= 4) {
                std::int32_t first = 0;
                std::memcpy(&first, xcb_get_property_value(property), sizeof first);
                on = first != 0;
            }
            std::free(reply);
        }
        if (extension_) {
            if (void* reply = wait(infoCookie_, deadline)) {
                on = on || static_cast<xcb_screensaver_query_info_reply_t*>(reply)->state ==
                               XCB_SCREENSAVER_STATE_ON;
                std::free(reply);
            }
        }
        if (dpms_) {
            // Power saving that is switched on and has the display at any level below "on".
            if (void* reply = wait(dpmsCookie_, deadline)) {
                const auto* info = static_cast<xcb_dpms_info_reply_t*>(reply);
                on = on || (info->state != 0 && info->power_level != XCB_DPMS_DPMS_MODE_ON);
                std::free(reply);
            }
        }
        return on;
    }

private:
    // Waits until something can be read, or the deadline.
    bool waitReadable(SteadyClock::time_point deadline)
    {
        pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        return left.count() > 0 && poll(&socket, 1, static_cast<int>(left.count())) > 0;
    }

    // The reply to `sequence` (to be freed), or nullptr after an error or at the deadline; an
    // answered request leaves the unanswered ones.
    void* wait(unsigned int sequence, SteadyClock::time_point deadline)
    {
        for (;;) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (xcb_poll_for_reply(connection_, sequence, &reply, &error) != 0) {
                std::erase(unanswered_, sequence);
                std::free(error);
                return reply;
            }
            if (!waitReadable(deadline))
                return nullptr;
        }
    }

    xcb_connection_t* connection_ = nullptr;
    bool usable_ = false;
    xcb_window_t root_ = 0;
    xcb_atom_t statusAtom_ = XCB_ATOM_NONE;
    bool extension_ = false;
    bool dpms_ = false;
    unsigned int propertyCookie_ = 0;
    unsigned int infoCookie_ = 0;
    unsigned int dpmsCookie_ = 0;
    std::vector<unsigned int> unanswered_;
};

class LinuxScreenSaver final : public ScreenSaver {
public:
    // The buses and the X server are connected now, not at the first due tick.
    LinuxScreenSaver()
        : session_(QDBusConnection::sessionBus()), system_(QDBusConnection::systemBus()),
          sessionPath_(logindSessionPath())
    {
    }

    // With no X server and no screen-saver service on the session bus (a start from a remote
    // shell), nothing but logind can say that nobody is there.
    std::string notice()
    {
        if (x_.connected() || anyScreenSaverService())
            return {};
        return "kuvra: neither an X server nor a screen-saver service to ask: every slot is "
               "recorded \"0\" (in use) while the program runs, unless logind says the session "
               "is locked";
    }

    std::int32_t running() override
    {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kDeadlineMs);
        std::vector<QDBusPendingCall> calls = askScreenSavers();
        std::optional<QDBusPendingCall> locked = askLogind();
        x_.ask();
        // The X server answers while the D-Bus questions are on their way.
        bool on = x_.saysOn(deadline);
        for (QDBusPendingCall& call : calls) {
            call.waitForFinished();
            const QDBusMessage reply = call.reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                reply.arguments().constFirst().toBool())
                on = true;
        }
        if (locked) {
            locked->waitForFinished();
            const QDBusMessage reply = locked->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool())
                on = true;
        }
        return on ? 1 : 0;
    }

private:
    // One question to the session bus within the deadline: is any of the services there?
    bool anyScreenSaverService()
    {
        if (!session_.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
        const QDBusMessage reply = session_.call(call, QDBus::Block, kDeadlineMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return true;  // a bus that does not say may have one
        const QStringList names = reply.arguments().constFirst().toStringList();
        for (const DbusScreenSaver& saver : kDbusScreenSavers) {
            if (names.contains(QString::fromLatin1(saver.service)))
                return true;
        }
        return false;
    }

    std::vector<QDBusPendingCall> askScreenSavers()
    {
        std::vector<QDBusPendingCall> calls;
        if (!session_.isConnected())
            return calls;
        calls.reserve(kDbusScreenSavers.size());
        for (const DbusScreenSaver& saver : kDbusScreenSavers) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                QString::fromLatin1(saver.interface), QStringLiteral("GetActive"));
            // A service that is not running is not started by being asked.
            call.setAutoStartService(false);
            calls.push_back(session_.asyncCall(call, kDeadlineMs));
        }
        return calls;
    }

    // The session's LockedHint, where a system bus is there.
    std::optional<QDBusPendingCall> askLogind()
    {
        if (!system_.isConnected())
            return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), sessionPath_,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
        call.setAutoStartService(false);
        return system_.asyncCall(call, kDeadlineMs);
    }

    QDBusConnection session_;
    QDBusConnection system_;
    QString sessionPath_;
    XQuestions x_;
};

}  // namespace

std::unique_ptr<ScreenSaver> makeSystemScreenSaver(std::string* notice)
{
    auto saver = std::make_unique<LinuxScreenSaver>();
    if (notice != nullptr)
        *notice = saver->notice();
    return saver;
}

}  // namespace kuvra

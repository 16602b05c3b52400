// Termination requests on Windows: the console's control events (Ctrl+C, Ctrl+Break, close,
// log-off, shut-down), and the end of the user's session as a GUI program is told it
// (WM_QUERYENDSESSION, then WM_ENDSESSION to each top-level window).
// Windows calls the console's handler on a thread of its own and ends the process when it
// returns from a close, log-off or shut-down event, so the handler hands the request to the
// event loop and waits, for a bounded time, until the program has ended it.
// The session's messages come to the windows on the event loop's thread. The first is answered
// "yes" at once, without Qt's own handling, which would ask the session's say of the window as
// if it could wait for the user: the program ends without its question. The second, when the
// session really ends, is the request, handled before the message returns: the system may end
// the process at any time after that.
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/termination_requests.h"

namespace kuvra {
namespace {

// Windows gives the close, log-off and shut-down events 5 s before it ends the process.
constexpr DWORD kWaitForEndMs = 4500;

class ConsoleControl;
std::atomic<ConsoleControl*> gWatcher{nullptr};

const char* eventName(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
        return "the console's close";
    case CTRL_LOGOFF_EVENT:
        return "log-off";
    default:
        return "shut-down";
    }
}

// The session's end as the windows are told it.
class SessionMessages final : public QAbstractNativeEventFilter {
public:
    explicit SessionMessages(std::function<void(const std::string&)> ending)
        : ending_(std::move(ending))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        switch (msg->message) {
        case WM_QUERYENDSESSION:
            // The program may end: it keeps no document that a user must be asked about.
            if (result != nullptr)
                *result = TRUE;
            return true;
        case WM_ENDSESSION:
            // wParam FALSE: another program cancelled the end, and this one goes on.
            if (msg->wParam != FALSE)
                ending_((msg->lParam & ENDSESSION_LOGOFF) != 0 ? "log-off" : "shut-down");
            if (result != nullptr)
                *result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    std::function<void(const std::string&)> ending_;
};

class ConsoleControl final : public TerminationRequests {
public:
    ConsoleControl()
        : handled_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          session_([this](const std::string& request) { deliver(request); })
    {
        gWatcher = this;
        ::SetConsoleCtrlHandler(&ConsoleControl::onEvent, TRUE);
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->installNativeEventFilter(&session_);
    }

    ~ConsoleControl() override
    {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(&session_);
        ::SetConsoleCtrlHandler(&ConsoleControl::onEvent, FALSE);
        gWatcher = nullptr;
        ::SetEvent(handled_);
        ::CloseHandle(handled_);
    }

    void setHandler(std::function<void(const std::string&)> handler) override
    {
        std::vector<std::string> early;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            handler_ = std::move(handler);
            early.swap(early_);
        }
        for (const std::string& request : early)
            deliver(request);
    }

private:
    static BOOL WINAPI onEvent(DWORD event)
    {
        ConsoleControl* watcher = gWatcher;
        if (watcher == nullptr || QCoreApplication::instance() == nullptr)
            return FALSE;
        const std::string request = eventName(event);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [request] {
                if (ConsoleControl* current = gWatcher)
                    current->deliver(request);
            },
            Qt::QueuedConnection);
        // After a close, log-off or shut-down event the process ends as this returns.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            ::WaitForSingleObject(watcher->handled_, kWaitForEndMs);
        return TRUE;
    }

    void deliver(const std::string& request)
    {
        std::function<void(const std::string&)> handler;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!handler_) {
                early_.push_back(request);
                return;
            }
            handler = handler_;
        }
        handler(request);
        ::SetEvent(handled_);
    }

    HANDLE handled_;
    SessionMessages session_;
    std::mutex mutex_;
    std::function<void(const std::string&)> handler_;
    std::vector<std::string> early_;
};

}  // namespace

std::unique_ptr<TerminationRequests> watchTerminationRequests()
{
    return std::make_unique<ConsoleControl>();
}

}  // namespace kuvra

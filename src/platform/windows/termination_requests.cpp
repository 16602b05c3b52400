// Termination requests on Windows: the console's control events (Ctrl+C, Ctrl+Break, close,
// log-off, shut-down). Windows calls the handler on a thread of its own and ends the process
// when it returns from a close, log-off or shut-down event, so the handler hands the request
// to the event loop and waits, for a bounded time, until the program has ended it.
#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>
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

class ConsoleControl final : public TerminationRequests {
public:
    ConsoleControl() : handled_(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        gWatcher = this;
        ::SetConsoleCtrlHandler(&ConsoleControl::onEvent, TRUE);
    }

    ~ConsoleControl() override
    {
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

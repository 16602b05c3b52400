// An absolute waitable timer: its due time is an instant of the system time, and Windows moves
// it along when the system time is set. It is made not to wake the machine; one that passed
// during a sleep is signalled at the resume. The system says that the time was set, or the time
// zone changed, with WM_TIMECHANGE to every top-level window, and that the machine resumed with
// WM_POWERBROADCAST.
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <windows.h>

#include <cstdint>
#include <utility>

#include "platform/wall_clock_alarm.h"
#include "platform/windows/handle_watch.h"

namespace kuvra {
namespace {

// 100-nanosecond intervals from 1601-01-01 (a FILETIME) to 1970-01-01.
constexpr std::int64_t kEpochAsFileTime = 116'444'736'000'000'000LL;

class SystemTimeMessages final : public QAbstractNativeEventFilter {
public:
    explicit SystemTimeMessages(std::function<void()> changed) : changed_(std::move(changed)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_TIMECHANGE ||
            (msg->message == WM_POWERBROADCAST &&
             (msg->wParam == PBT_APMRESUMEAUTOMATIC || msg->wParam == PBT_APMRESUMESUSPEND)))
            changed_();
        return false;  // the window's own handling goes on
    }

private:
    std::function<void()> changed_;
};

class WaitableTimerAlarm final : public WallClockAlarm {
public:
    WaitableTimerAlarm(HANDLE timer, Handlers handlers)
        : timer_(timer), handlers_(std::move(handlers)),
          watch_(timer, [this] { handlers_.fired(); }),
          messages_([this] { handlers_.clockChanged(); })
    {
        watch_.setEnabled(true);
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->installNativeEventFilter(&messages_);
    }
    WaitableTimerAlarm(const WaitableTimerAlarm&) = delete;
    WaitableTimerAlarm& operator=(const WaitableTimerAlarm&) = delete;
    ~WaitableTimerAlarm() override
    {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(&messages_);
        watch_.setEnabled(false);
        CancelWaitableTimer(timer_);
        CloseHandle(timer_);
    }

    // False when the system gave no thread to wait for the timer.
    bool watching() const { return watch_.isValid(); }

    void armAt(std::int64_t wallMs) override
    {
        // A positive due time is absolute, in UTC FILETIME units.
        LARGE_INTEGER due{};
        due.QuadPart = kEpochAsFileTime + (wallMs > 0 ? wallMs : 0) * 10'000;
        SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
    }

private:
    HANDLE timer_;
    Handlers handlers_;
    // Waits for the timer in a thread that sleeps until then: the alarm wakes nothing between
    // two records.
    HandleWatch watch_;
    SystemTimeMessages messages_;
};

}  // namespace

std::unique_ptr<WallClockAlarm> makeWallClockAlarm(WallClockAlarm::Handlers handlers)
{
    // Auto-reset (a synchronization timer): one signal per arming.
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    if (timer == nullptr)
        return nullptr;
    auto alarm = std::make_unique<WaitableTimerAlarm>(timer, std::move(handlers));
    if (!alarm->watching())
        return nullptr;  // as with no timer: the one-second tick alone
    return alarm;
}

}  // namespace kuvra

// A timerfd on CLOCK_REALTIME, armed for an absolute instant and cancelled when the clock is
// set (TFD_TIMER_CANCEL_ON_SET): the kernel also cancels it when the machine resumes, and fires
// it at once when its instant passed during the sleep. Where logind runs, its PrepareForSleep
// signal says the same about a resume. A clock that moves without the kernel's knowledge (a
// library that fakes the time) is not seen here; the tick finds it when the alarm rings.
#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

#include "platform/wall_clock_alarm.h"

namespace kuvra {
namespace {

// Receives logind's signal; a QObject of its own because D-Bus signals arrive at slots.
class SleepWatch final : public QObject {
    Q_OBJECT
public:
    explicit SleepWatch(std::function<void()> woke) : woke_(std::move(woke))
    {
        // Only where a system bus is there; nothing is started by listening.
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected()) {
            bus.connect(QStringLiteral("org.freedesktop.login1"),
                        QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"),
                        QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        }
    }

public Q_SLOTS:
    void prepareForSleep(bool goingToSleep)
    {
        if (!goingToSleep)
            woke_();
    }

private:
    std::function<void()> woke_;
};

class TimerFdAlarm final : public WallClockAlarm {
public:
    TimerFdAlarm(int fd, Handlers handlers)
        : fd_(fd), handlers_(std::move(handlers)), notifier_(fd, QSocketNotifier::Read),
          sleepWatch_([this] { handlers_.clockChanged(); })
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readExpiry(); });
    }
    TimerFdAlarm(const TimerFdAlarm&) = delete;
    TimerFdAlarm& operator=(const TimerFdAlarm&) = delete;
    ~TimerFdAlarm() override { ::close(fd_); }

    void armAt(std::int64_t wallMs) override
    {
        itimerspec when{};
        // 0 would disarm it: an instant at or before the epoch fires at its first nanosecond.
        when.it_value.tv_sec = static_cast<time_t>(wallMs > 0 ? wallMs / 1000 : 0);
        when.it_value.tv_nsec = wallMs > 0 ? static_cast<long>(wallMs % 1000) * 1'000'000 : 1;
        timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
    }

private:
    void readExpiry()
    {
        std::uint64_t expirations = 0;
        const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
        if (got == static_cast<ssize_t>(sizeof expirations))
            handlers_.fired();
        else if (got < 0 && errno == ECANCELED)
            handlers_
                .clockChanged();  // the wall clock was set: the instant is to be reckoned again
    }

    int fd_;
    Handlers handlers_;
    QSocketNotifier notifier_;
    SleepWatch sleepWatch_;
};

}  // namespace

std::unique_ptr<WallClockAlarm> makeWallClockAlarm(WallClockAlarm::Handlers handlers)
{
    const int fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<TimerFdAlarm>(fd, std::move(handlers));
}

}  // namespace kuvra

#include "wall_clock_alarm.moc"

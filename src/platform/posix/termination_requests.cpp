// Termination signals on POSIX systems: the handler writes the signal's number into a pipe, the
// one thing a signal handler may safely do, and the event loop reads it there.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <utility>

#include "platform/termination_requests.h"

namespace kuvra {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

int gWriteEnd = -1;

extern "C" void onTerminationSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request to end: losing this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
    errno = saved;
}

std::string signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(number);
    }
}

class SignalPipe final : public TerminationRequests {
public:
    SignalPipe()
    {
        if (::pipe(ends_.data()) != 0) {
            ends_ = {-1, -1};
            return;  // the signals keep their default action: the program ends as before
        }
        // Neither end is inherited by the pane helper, and neither read nor write ever waits.
        for (const int end : ends_) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        }
        gWriteEnd = ends_[1];
        notifier_ = std::make_unique<QSocketNotifier>(ends_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { drain(); });
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
    }

    ~SignalPipe() override
    {
        if (ends_[0] < 0)
            return;
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        notifier_.reset();
        gWriteEnd = -1;
        ::close(ends_[0]);
        ::close(ends_[1]);
    }

    void setHandler(std::function<void(const std::string&)> handler) override
    {
        handler_ = std::move(handler);
        drain();
    }

private:
    void drain()
    {
        if (!handler_ || ends_[0] < 0)
            return;
        unsigned char number = 0;
        while (::read(ends_[0], &number, 1) == 1)
            handler_(signalName(number));
    }

    std::array<int, 2> ends_{-1, -1};
    std::array<struct sigaction, kSignals.size()> previous_{};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(const std::string&)> handler_;
};

}  // namespace

std::unique_ptr<TerminationRequests> watchTerminationRequests()
{
    return std::make_unique<SignalPipe>();
}

}  // namespace kuvra

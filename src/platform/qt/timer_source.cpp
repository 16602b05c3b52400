#include "platform/qt/timer_source.h"

#include <QTimer>

#include <utility>

namespace kuvra {
namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(std::function<void()> fired)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [fired = std::move(fired)] { fired(); });
    }
    void start(std::chrono::milliseconds delay) override { timer_.start(delay); }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

std::chrono::milliseconds QtTimerSource::monotonicNow() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::unique_ptr<Timer> QtTimerSource::makeTimer(std::function<void()> fired)
{
    return std::make_unique<QtTimer>(std::move(fired));
}

}  // namespace kuvra

#include "recording/tick_scheduler.h"

#include <utility>

namespace kuvra {
namespace {

std::int64_t secondOf(std::int64_t ms)
{
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

}  // namespace

TickScheduler::TickScheduler(WallClock now, Arm arm, Tick tick)
    : now_(std::move(now)), arm_(std::move(arm)), tick_(std::move(tick))
{
}

int TickScheduler::delayAfterNextSecond(std::int64_t nowMs)
{
    const std::int64_t intoSecond = nowMs - secondOf(nowMs) * 1000;
    return static_cast<int>(1000 - intoSecond) + kMarginMs;
}

void TickScheduler::start()
{
    arm_(delayAfterNextSecond(now_()));
}

void TickScheduler::onTimeout()
{
    const std::int64_t second = secondOf(now_());
    if (second != lastSecond_) {
        lastSecond_ = second;
        tick_();
    }
    rearm();
}

void TickScheduler::rearm()
{
    // If the tick itself ran into the next second, that second is due at once.
    const std::int64_t now = now_();
    arm_(secondOf(now) == lastSecond_ ? delayAfterNextSecond(now) : 0);
}

}  // namespace kuvra

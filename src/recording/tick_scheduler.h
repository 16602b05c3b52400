#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace kuvra {

// Drives the one-second tick from the wall clock: a single-shot timer is armed to fire just after
// the next second boundary, once per wall-clock second. Timing drift and late timers therefore
// never shift the ticks, and a tick that comes late still falls into the second it was due in.
class TickScheduler {
public:
    using WallClock = std::function<std::int64_t()>;  // milliseconds since the epoch
    using Arm = std::function<void(int delayMs)>;     // (re)starts the single-shot timer
    using Tick = std::function<void()>;

    // How long after a second boundary the timer aims to fire.
    static constexpr int kMarginMs = 20;

    TickScheduler(WallClock now, Arm arm, Tick tick);

    // Arms the timer for the next second.
    void start();
    // The timer fired: one tick unless this wall-clock second has had one, then re-arm.
    void onTimeout();

    // The delay from `nowMs` to kMarginMs after the next second boundary.
    static int delayAfterNextSecond(std::int64_t nowMs);

private:
    void rearm();

    WallClock now_;
    Arm arm_;
    Tick tick_;
    std::optional<std::int64_t> lastSecond_;
};

}  // namespace kuvra

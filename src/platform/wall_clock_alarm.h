#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kuvra {

// One alarm at an instant of the wall clock, served by the event loop of the thread that made
// it. Unlike a timer, which waits for a length of time, it fires when the wall clock reaches the
// instant, however the clock is set meanwhile; and it says when the system tells that the clock
// was set, the machine woke from a sleep, or the time zone changed.
class WallClockAlarm {
public:
    struct Handlers {
        std::function<void()> fired;
        std::function<void()> clockChanged;
    };
    virtual ~WallClockAlarm() = default;
    // Fires once when the wall clock reaches `wallMs` (ms since 1970, UTC); at once when it has
    // passed. Arming again replaces the instant.
    virtual void armAt(std::int64_t wallMs) = 0;
};

// This system's alarm, or nullptr where it has none (the caller then ticks once a second).
std::unique_ptr<WallClockAlarm> makeWallClockAlarm(WallClockAlarm::Handlers handlers);

}  // namespace kuvra

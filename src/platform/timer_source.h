#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace kuvra {

// A single-shot timer on the event loop of the thread that made it.
class Timer {
public:
    virtual ~Timer() = default;
    // Fires once, `delay` from now; a timer that is running starts over.
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// Monotonic time and timers, handed to the window and the panes so that tests can move time
// instead of waiting for it.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Time since an arbitrary start that never goes back (not the wall clock).
    virtual std::chrono::milliseconds monotonicNow() const = 0;
    // A stopped timer that calls `fired` each time it expires.
    virtual std::unique_ptr<Timer> makeTimer(std::function<void()> fired) = 0;
};

}  // namespace kuvra

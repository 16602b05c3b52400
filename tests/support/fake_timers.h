#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/timer_source.h"

namespace kuvra::test {

// Time that moves only when the test says so; timers fire, in the order they fall due, as
// advance() passes their deadline. A timer may start or stop timers from its callback.
class FakeTimerSource final : public TimerSource {
public:
    std::chrono::milliseconds monotonicNow() const override { return now_; }

    std::unique_ptr<Timer> makeTimer(std::function<void()> fired) override
    {
        auto timer = std::make_unique<FakeTimer>(*this, std::move(fired));
        timers_.push_back(timer.get());
        return timer;
    }

    // Moves time on by `by`, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = now_ + by;
        while (FakeTimer* next = nextDue(end)) {
            now_ = next->deadline;
            next->running = false;
            next->fired();
        }
        now_ = end;
    }

    // Timers running now.
    int activeTimers() const
    {
        return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                              [](const FakeTimer* t) { return t->running; }));
    }

private:
    struct FakeTimer final : Timer {
        FakeTimer(FakeTimerSource& source, std::function<void()> callback)
            : owner(source), fired(std::move(callback))
        {
        }
        ~FakeTimer() override { std::erase(owner.timers_, this); }
        void start(std::chrono::milliseconds delay) override
        {
            deadline = owner.now_ + std::max(delay, std::chrono::milliseconds(0));
            running = true;
            order = ++owner.starts_;
        }
        void stop() override { running = false; }
        bool active() const override { return running; }

        FakeTimerSource& owner;
        std::function<void()> fired;
        std::chrono::milliseconds deadline{0};
        long long order = 0;
        bool running = false;
    };

    FakeTimer* nextDue(std::chrono::milliseconds end) const
    {
        FakeTimer* best = nullptr;
        for (FakeTimer* t : timers_) {
            if (!t->running || t->deadline > end)
                continue;
            if (!best || t->deadline < best->deadline ||
                (t->deadline == best->deadline && t->order < best->order))
                best = t;
        }
        return best;
    }

    std::chrono::milliseconds now_{0};
    long long starts_ = 0;
    std::vector<FakeTimer*> timers_;
};

}  // namespace kuvra::test

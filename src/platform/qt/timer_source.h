#pragma once

#include "platform/timer_source.h"

namespace kuvra {

// QTimer (precise) and the steady clock.
class QtTimerSource final : public TimerSource {
public:
    std::chrono::milliseconds monotonicNow() const override;
    std::unique_ptr<Timer> makeTimer(std::function<void()> fired) override;
};

}  // namespace kuvra

#pragma once

#include <QObject>

#include <memory>

#include "platform/timer_source.h"

class QWidget;

namespace kuvra {

// The engine hands the view the tip under the pointer a moment after the pointer has moved,
// while Qt shows a tip from what the view holds when it asks: right after a tip has gone, Qt
// asks again within milliseconds, before the engine's answer, and would show nothing or the
// previous cell's tip. So the view's tip is followed here: a tip on the screen changes with it
// at once, and a new one shows after the style's wake-up delay while the pointer rests on the
// view.
class TipFollower final : public QObject {
public:
    // Follows `view`'s tip (and is owned by it), waiting on a timer from `timers`.
    TipFollower(QWidget* view, TimerSource& timers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();

    QWidget* view_;
    std::chrono::milliseconds wakeUpDelay_;
    std::unique_ptr<Timer> wakeUp_;
};

}  // namespace kuvra

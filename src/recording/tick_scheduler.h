#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace kuvra {

// The first second of the five-minute slot after `t` (never `t` itself), in local time.
LocalDateTime nextSlotStart(const LocalDateTime& t);

// Decides, from the wall clock, which slot is to be recorded, and hands it on.
//
// Where the system has a wall-clock alarm (one that follows the clock when it is set), one alarm
// is armed for the next due second, the first of a five-minute slot, and nothing else wakes the
// program: the scheduler looks only then. The system tells when the clock is set or the machine
// resumes (clockChanged), and the alarm is armed anew. A clock that moved without the system
// telling (a library that fakes the time) is found when the alarm rings: at most one slot
// later, the alarm is armed for the next due second of the clock as it reads then. Every time
// zone's offset is whole five minutes, so a change of zone leaves the due seconds where they are.
//
// Elsewhere the one-second rule holds: a single-shot timer is armed to fire just after the next
// second boundary, once per wall-clock second, and every look finds whether its second is due.
//
// Each look reads the clocks once and decides there: the slot whose due second it lands in is
// handed on once, however late in that second the look comes. When due seconds passed while the
// program was held up (a stopped or starved process, a slow disk), with the wall clock and the
// awake time moving together, the machine was awake all along: each of those slots is handed on
// once, late, oldest first, under its own key (its own day's after midnight), before the slot of
// a due second the look lands in. Their receiver asks the screen saver then, the only answer
// there is. At most kMaxLateSlots are handed on, the latest: that one answer says little about
// the use of hours ago, and a process stopped for longer (a debugger, a shell's job control) was
// not recording, so the older slots stay unrecorded, as when the program is not running. A slot
// that passed while the machine slept (the time since boot ran ahead of the awake time), or that
// the wall clock jumped over, is not handed on: there the rule stays that a slot is recorded only
// in its due second. The slots handed on are the whole decision: their receiver records each as it
// is, without reading the clock again.
class TickScheduler {
public:
    struct Clocks {
        std::function<std::int64_t()> wallMs;  // milliseconds since the epoch
        std::function<LocalDateTime()> local;  // the same clock's local time
        // Unset: nothing tells a stall from a sleep, and no slot is recorded late.
        std::function<std::int64_t()> awakeMs = {};  // stops while the machine sleeps
        std::function<std::int64_t()> bootMs = {};   // runs on while it sleeps
    };
    struct Timers {
        // (Re)starts the single-shot monotonic timer of the one-second rule; unused with an alarm.
        std::function<void(int delayMs)> armAfter;
        // (Re)arms the wall-clock alarm for that instant; unset where the system has none.
        std::function<void(std::int64_t wallMs)> armAt = {};
    };
    // Records `slot`, the first second of a five-minute slot, on time or late.
    using Record = std::function<void(const LocalDateTime& slot)>;

    // How long after a due second (or any second boundary) the timer aims to fire.
    static constexpr int kMarginMs = 20;
    // How far the wall clock may drift from the awake time, or the time since boot from the
    // awake time, between two readings before the clock counts as set, or the machine as slept.
    static constexpr int kToleranceMs = 1'000;
    // The most slots a stall's end hands on late: the last hour's.
    static constexpr int kMaxLateSlots = 12;

    TickScheduler(Clocks clocks, Timers timers, Record record);

    bool hasAlarm() const { return static_cast<bool>(timers_.armAt); }

    // Arms the timers for the first tick.
    void start();
    // A timer fired (the alarm, the check, or the one-second timer).
    void onTimeout();
    // The system says the wall clock was set, the machine resumed, or the time zone changed.
    void clockChanged();

    // The delay from `nowMs` to kMarginMs after the next second boundary.
    static int delayAfterNextSecond(std::int64_t nowMs);

private:
    struct Reading {
        std::int64_t wall = 0;
        std::int64_t awake = 0;
        std::int64_t boot = 0;
    };
    struct Slot {
        LocalDateTime local;
        std::int64_t dueMs = 0;  // its first millisecond on the wall clock
    };

    Reading read() const;
    // The slot after the wall clock's reading `nowMs`, whose local time is `local`.
    static Slot slotAfter(std::int64_t nowMs, const LocalDateTime& local);
    // Whether the time between `before` and `now` was spent running, neither asleep nor across
    // a setting of the wall clock.
    static bool ranThrough(const Reading& before, const Reading& now);
    // Hands on the due slots that passed since the last look, then arms for the next one.
    void look(bool everySecond);
    // The slots this look records, oldest first, decided on its one reading of the clocks.
    std::vector<LocalDateTime> dueSlots(const Reading& now, const LocalDateTime& local,
                                        bool everySecond);
    void arm(const Reading& now);

    Clocks clocks_;
    Timers timers_;
    Record record_;
    std::optional<Slot> slot_;                // the next due slot as of the last look
    std::optional<Reading> looked_;           // the clocks at the last look
    std::optional<std::int64_t> lastSecond_;  // the second of the last look that counted
    bool toldApart_ = true;  // the machine's clocks are there to tell a stall from a sleep
};

}  // namespace kuvra

#include "recording/tick_scheduler.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "recording/sampler.h"

namespace kuvra {
namespace {

std::int64_t secondOf(std::int64_t ms)
{
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

// Seconds of a local date and time counted as if it were UTC: differences between two of them
// are the seconds between them on a clock that does not change its offset on the way.
std::int64_t localSeconds(const LocalDateTime& t)
{
    return daysSinceEpoch(t) * 86'400 + t.hour * 3'600 + t.minute * 60 + t.second;
}

// The first second of the slot before the one `slot` starts.
LocalDateTime previousSlotStart(const LocalDateTime& slot)
{
    LocalDateTime previous = slot;
    previous.second = 0;
    previous.minute = slot.minute - slot.minute % 5 - 5;
    if (previous.minute < 0) {
        previous.minute += 60;
        if (--previous.hour < 0) {
            const LocalDateTime day = addDays(slot, -1);
            previous.year = day.year;
            previous.month = day.month;
            previous.day = day.day;
            previous.hour = 23;
        }
    }
    return previous;
}

constexpr std::int64_t kSlotMs = 300'000;

}  // namespace

LocalDateTime nextSlotStart(const LocalDateTime& t)
{
    LocalDateTime next = t;
    next.second = 0;
    next.minute = (t.minute / 5 + 1) * 5;
    if (next.minute >= 60) {
        next.minute -= 60;
        if (++next.hour == 24) {
            const LocalDateTime day = addDays(t, 1);
            next.year = day.year;
            next.month = day.month;
            next.day = day.day;
            next.hour = 0;
        }
    }
    return next;
}

TickScheduler::TickScheduler(Clocks clocks, Timers timers, Record record)
    : clocks_(std::move(clocks)), timers_(std::move(timers)), record_(std::move(record))
{
    // Without the machine's own clocks nothing tells a stall from a sleep or a setting of the
    // clock, and a slot is recorded only in its due second.
    if (!clocks_.awakeMs || !clocks_.bootMs) {
        clocks_.awakeMs = [] { return std::int64_t{0}; };
        clocks_.bootMs = clocks_.awakeMs;
        toldApart_ = false;
    }
}

int TickScheduler::delayAfterNextSecond(std::int64_t nowMs)
{
    const std::int64_t intoSecond = nowMs - secondOf(nowMs) * 1000;
    return static_cast<int>(1000 - intoSecond) + kMarginMs;
}

TickScheduler::Reading TickScheduler::read() const
{
    Reading r;
    r.awake = clocks_.awakeMs();
    r.boot = clocks_.bootMs();
    r.wall = clocks_.wallMs();
    return r;
}

TickScheduler::Slot TickScheduler::slotAfter(std::int64_t nowMs, const LocalDateTime& local)
{
    Slot slot;
    slot.local = nextSlotStart(local);
    // Within one second the wall clock and the local time agree; the offset between them moves
    // only on whole five minutes, and where it does not the alarm fires, finds the second not
    // due and is armed again.
    slot.dueMs = (secondOf(nowMs) + localSeconds(slot.local) - localSeconds(local)) * 1000;
    return slot;
}

bool TickScheduler::ranThrough(const Reading& before, const Reading& now)
{
    const std::int64_t awake = now.awake - before.awake;
    const std::int64_t wall = now.wall - before.wall;
    const std::int64_t boot = now.boot - before.boot;
    return std::llabs(wall - awake) <= kToleranceMs && boot - awake <= kToleranceMs;
}

void TickScheduler::start()
{
    const Reading now = read();
    slot_ = slotAfter(now.wall, clocks_.local());
    looked_ = now;
    arm(now);
}

void TickScheduler::onTimeout()
{
    look(!hasAlarm());
}

void TickScheduler::clockChanged()
{
    look(!hasAlarm());
}

void TickScheduler::look(bool everySecond)
{
    Reading now = read();
    LocalDateTime local = clocks_.local();
    // The local time and the wall clock are read apart: read again if a second ended between.
    for (int tries = 0; tries < 2; ++tries) {
        const Reading after = read();
        if (secondOf(after.wall) == secondOf(now.wall))
            break;
        now = after;
        local = clocks_.local();
    }
    const std::vector<LocalDateTime> slots = dueSlots(now, local, everySecond);
    // A due second that falls inside the records is still ahead of this reading.
    slot_ = slotAfter(now.wall, local);
    looked_ = now;
    for (const LocalDateTime& slot : slots)
        record_(slot);
    arm(read());
}

std::vector<LocalDateTime> TickScheduler::dueSlots(const Reading& now, const LocalDateTime& local,
                                                   bool everySecond)
{
    const std::int64_t second = secondOf(now.wall);
    std::vector<LocalDateTime> slots;
    // Held up across due seconds: those that passed before this look's second, each once, late.
    // They are counted on the wall clock and named back from the slot the clock is in now, so a
    // change of offset on the way names them as the clock reads now.
    const bool ran = toldApart_ && looked_ && ranThrough(*looked_, now);
    const bool due = isDueTick(formatTimeText(local));
    if (ran && slot_ && slot_->dueMs < second * 1000) {
        const std::int64_t passed = (second * 1000 - 1 - slot_->dueMs) / kSlotMs + 1;
        const int count = static_cast<int>(std::min<std::int64_t>(passed, kMaxLateSlots));
        LocalDateTime slot = local;
        slot.minute -= slot.minute % 5;
        slot.second = 0;
        if (due)
            slot = previousSlotStart(slot);
        slots.resize(static_cast<std::size_t>(count));
        for (int i = count - 1; i >= 0; --i) {
            slots[static_cast<std::size_t>(i)] = slot;
            slot = previousSlotStart(slot);
        }
    }
    // A due second is recorded whenever a firing lands in it, whatever slot the last look
    // expected: a clock set back by whole five minutes leaves the alarm on a due second of the
    // new time. Once a second: a second firing within it records nothing.
    if (due) {
        if (second != lastSecond_)
            slots.push_back(local);
        lastSecond_ = second;
    } else if (everySecond) {
        lastSecond_ = second;
    }
    return slots;
}

void TickScheduler::arm(const Reading& now)
{
    if (timers_.armAt) {
        timers_.armAt(slot_->dueMs + kMarginMs);
        return;
    }
    // If the tick itself ran into the next second, that second is due at once.
    const bool ticked = !lastSecond_ || secondOf(now.wall) == *lastSecond_;
    timers_.armAfter(ticked ? delayAfterNextSecond(now.wall) : 0);
}

}  // namespace kuvra

#include "recording/tick_scheduler.h"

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
    const std::optional<LocalDateTime> slot = dueSlot(now, local, everySecond);
    // A due second that falls inside the record is still ahead of this reading.
    slot_ = slotAfter(now.wall, local);
    looked_ = now;
    if (slot)
        record_(*slot);
    arm(read());
}

std::optional<LocalDateTime> TickScheduler::dueSlot(const Reading& now, const LocalDateTime& local,
                                                    bool everySecond)
{
    const std::int64_t second = secondOf(now.wall);
    // A due second is recorded whenever a firing lands in it, whatever slot the last look
    // expected: a clock set back by whole five minutes leaves the alarm on a due second of the
    // new time. Once a second: a second firing within it records nothing.
    if (isDueTick(formatTimeText(local))) {
        if (second == lastSecond_)
            return std::nullopt;
        lastSecond_ = second;
        return local;
    }
    if (everySecond)
        lastSecond_ = second;
    const bool ran = toldApart_ && looked_ && ranThrough(*looked_, now);
    if (slot_ && now.wall >= slot_->dueMs && ran && second > secondOf(slot_->dueMs)) {
        // Held up across a due second: what is seen now is recorded once, late, under the key
        // of the slot it falls in (the latest whose due second passed).
        LocalDateTime slot = local;
        slot.minute -= slot.minute % 5;
        slot.second = 0;
        return slot;
    }
    return std::nullopt;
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

#pragma once

#include <cstddef>
#include <vector>

#include "calendar/calendar.h"
#include "chart/slot_map.h"

namespace kuvra {

// What the chart holds for one of its days, counted in slots of five minutes. A day has 288
// slots whatever its real length, so a day on which the clock went forward an hour has twelve
// slots that nothing could record, and one on which it went back keeps the later record of each
// repeated slot: the day as the chart draws it.
struct DayTotals {
    LocalDateTime date;      // its time of day is zero
    int usedSlots = 0;       // state "0": in use
    int saverSlots = 0;      // state "1": the screen saver on
    int otherSlots = 0;      // a value other than "0" or "1", which the chart leaves without a cell
    int firstUsedSlot = -1;  // 0 (00:00) .. 287 (23:55), the first slot in use; -1 when none
    int lastUsedSlot = -1;   // the last slot in use; -1 when none

    // Slots with no "0" or "1": nothing recorded, or a value the chart does not show.
    int unrecordedSlots() const;
};

struct UsageTotals {
    std::vector<DayTotals> days;  // the chart's 91 days, oldest first, ending with today
    // Records under slot keys of dates after today (a clock set back): the refresh keeps them in
    // the log, but no chart day holds them.
    std::size_t recordsAfterToday = 0;
};

// The totals of one day of `map`, the date of `date` (its time of day is not looked at).
DayTotals dayTotals(const SlotMap& map, const LocalDateTime& date);

// The totals of the 91 days ending with `today`, read from `map` as the page phase reads it.
UsageTotals usageTotals(const SlotMap& map, const LocalDateTime& today);

}  // namespace kuvra

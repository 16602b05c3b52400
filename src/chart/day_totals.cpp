#include "chart/day_totals.h"

#include <string_view>

#include "chart/chart_page.h"

namespace kuvra {

int DayTotals::unrecordedSlots() const
{
    // Slots with another value stay in the difference: 100 used, 20 saver and 3 other give 168,
    // the 3 included.
    return kSlotsPerDay - usedSlots - saverSlots;
}

DayTotals dayTotals(const SlotMap& map, const LocalDateTime& date)
{
    DayTotals day;
    day.date = addDays(date, 0);  // the date alone, its time of day zero
    for (int slot = 0; slot < kSlotsPerDay; ++slot) {
        const std::string_view value = map.valueAt(day.date, slot);
        if (value.empty())
            continue;
        if (value == "0") {
            ++day.usedSlots;
            if (day.firstUsedSlot < 0)
                day.firstUsedSlot = slot;
            day.lastUsedSlot = slot;
        } else if (value == "1") {
            ++day.saverSlots;
        } else {
            ++day.otherSlots;
        }
    }
    return day;
}

UsageTotals usageTotals(const SlotMap& map, const LocalDateTime& today)
{
    UsageTotals totals;
    totals.days.reserve(kChartDays);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset)
        totals.days.push_back(dayTotals(map, addDays(today, offset)));
    map.forEachAfter(today, [&totals](std::string_view, char value) {
        if (value == '0' || value == '1')
            ++totals.recordsAfterToday;
    });
    return totals;
}

}  // namespace kuvra

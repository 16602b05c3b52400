#include "chart/chart_page.h"

#include <string_view>

#include "chart/chart_output.h"
#include "chart/page_lines.h"

namespace kuvra {

namespace {

bool isWeekend(const LocalDateTime& day)
{
    const int dayOfWeek = weekday(day);
    return dayOfWeek == 0 || dayOfWeek == 6;
}

// One slot: the picture of a state and its record, or an empty cell, also for a value that is
// no state, so that every later cell of the row keeps its place.
void writeSlot(std::string_view value, SlotTime time, ChartOutput& out)
{
    if (value == "0" || value == "1") {
        // One lookup: the value written to the swap file is the one the cell shows.
        out.recordedSlot(time, value[0]);
    } else {
        out.emptySlot();
    }
}

// One day row: row start, label, a cell for each slot, row end. False when `afterSlot` stopped
// the walk.
bool writeDayRow(const SlotMap& map, const LocalDateTime& day, ChartOutput& out,
                 const std::function<bool()>& afterSlot)
{
    out.pageLine(page_lines::kRowStart);
    out.pageLine(page_lines::labelCell(formatDateLabel(day), isWeekend(day)));
    out.startDay(day);
    for (int slot = 0; slot < kSlotsPerDay; ++slot) {
        const SlotTime time{slot / 12, slot % 12 * 5};
        writeSlot(map.valueAt(day, slot), time, out);
        if (afterSlot && !afterSlot())
            return false;
    }
    out.pageLine(page_lines::kRowEnd);
    return true;
}

}  // namespace

bool writeChartPage(const SlotMap& map, const LocalDateTime& today, OutputFile& page,
                    OutputFile& swap, const std::function<bool()>& afterSlot)
{
    ChartOutput out(page, swap);
    out.pageLine(page_lines::kPageHead);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        if (!writeDayRow(map, addDays(today, offset), out, afterSlot)) {
            out.flush();
            return false;
        }
    }
    out.pageLine(page_lines::kPageEnd);
    // Records dated after today (a clock set back) are not charted, but kept for the day the
    // clock is right again, by the rule of the charted days: once per key, states only.
    map.forEachAfter(today, [&out](std::string_view key, char value) {
        if (value == '0' || value == '1')
            out.swapRecord(key, value);
    });
    out.flush();
    return true;
}

}  // namespace kuvra

#pragma once

#include <functional>
#include <string>

#include "calendar/calendar.h"
#include "chart/slot_map.h"
#include "platform/file_system.h"

namespace kuvra {

// The number of days the chart shows, ending with today.
inline constexpr int kChartDays = 91;
inline constexpr int kSlotsPerDay = 288;

// Writes the chart page and the compacted swap file in one pass over the slots of the 91 days
// ending with `today`, line by line, CR LF; then the map's records dated after today to the
// swap file alone, in time order. After every slot it calls `afterSlot`; when that
// returns false the walk stops at once and the function returns false (the files are left as
// written so far, unclosed). Throws FileError from the files.
bool writeChartPage(const SlotMap& map, const LocalDateTime& today, OutputFile& page,
                    OutputFile& swap, const std::function<bool()>& afterSlot);

}  // namespace kuvra

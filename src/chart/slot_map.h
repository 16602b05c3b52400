#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "calendar/calendar.h"
#include "chart/later_records.h"
#include "chart/slot_window.h"

namespace kuvra {

// The records a refresh loads: for each slot key, the value last recorded for it.
//
// A map is made for the day it is loaded on and keeps only what the page phase can use: the
// slots of the days around that day (see SlotWindow), and apart from them the slot keys of real
// dates after those days, which the compaction keeps (a clock set back); lines under any other
// key are dropped.
class SlotMap {
public:
    // Keeps the slot keys of the days from `loadDay` - 91 to `loadDay` + 1 (its time is ignored).
    explicit SlotMap(const LocalDateTime& loadDay);

    // Stores `value` under `key`, the text of a log line's key, replacing an earlier value; a
    // present key is never an error. An empty value empties the slot; a value of more than one
    // character is kept as one that is not a state.
    void store(std::string_view key, std::string_view value);
    // The value stored for the slot `slot` (0 to 287, five minutes each) of the date of `day`:
    // its one character, or empty when nothing is stored there or the day is not kept.
    std::string_view valueAt(const LocalDateTime& day, int slot) const;
    // True when every day of the 91 ending with `today` reads as it was stored.
    bool covers(const LocalDateTime& today) const;

    std::size_t size() const { return size_ + later_.size(); }
    bool empty() const { return size() == 0; }

    // Calls visit(key, value) for every slot key of a real date after the date of `today` that
    // holds a value, in time order: the records the compaction keeps after the days it charts.
    void forEachAfter(const LocalDateTime& today,
                      const std::function<void(std::string_view key, char value)>& visit) const;

private:
    SlotWindow window_;
    std::size_t size_ = 0;  // the window's stored slots
    // The slot keys after the window's last day, and that day.
    LaterRecords later_;
    LocalDateTime windowLastDay_{};
    std::string windowLastDateKey_;  // its "yyyymmdd"
};

}  // namespace kuvra

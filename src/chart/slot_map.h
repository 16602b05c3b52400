#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "chart/later_records.h"
#include "chart/slot_window.h"
#include "platform/clock.h"

namespace kuvra {

// Slot key text to the state text last recorded for it. An absent key reads as empty.
//
// A map made for a refresh (with the day it loads on) keeps only the keys that the page phase
// can look up, the slot keys of the days around that day (see SlotWindow), and apart from them
// the slot keys of real dates after those days, which the compaction keeps (a clock set back);
// lines under any other key are dropped. A map made without a day keeps every key it is given.
class SlotMap {
public:
    // Keeps every key.
    SlotMap();
    // Keeps the slot keys of the days from `loadDay` - 91 to `loadDay` + 1 (its time is ignored).
    explicit SlotMap(const LocalDateTime& loadDay);

    // Stores `value` under `key`, replacing an earlier value; a present key is never an error.
    void store(std::string_view key, std::string_view value);
    // The value stored under `key`; empty when absent (or not kept by a map made for a day).
    std::string_view lookup(std::string_view key) const;
    // True when a value, perhaps the empty one, is stored under `key`.
    bool contains(std::string_view key) const;
    // True when every key of the 91 days ending with `today` reads as it was stored.
    bool covers(const LocalDateTime& today) const;

    std::size_t size() const { return size_ + later_.size(); }
    bool empty() const { return size() == 0; }

    // Calls visit(key, value) for every slot key of a real date after the date of `today` that
    // holds a one-character value, in time order: the records the compaction keeps after the
    // days it charts. (A value of another length, kept only by a map without a day, is left out.)
    void forEachAfter(const LocalDateTime& today,
                      const std::function<void(std::string_view key, char value)>& visit) const;

    // Calls visit(key, value) for every kept entry: the window's slots in time order, the slot
    // keys after the window in time order, then the other keys in no order.
    template <typename Visit>
    void forEachEntry(Visit&& visit) const;

private:
    // Set for a map made for a day: its one-character values of slot keys.
    std::optional<SlotWindow> window_;
    // Every other key, and values of a length other than one.
    std::unordered_map<std::string, std::string> others_;
    std::size_t size_ = 0;
    // A map made for a day: the slot keys after the window's last day, and that day.
    LaterRecords later_;
    LocalDateTime windowLastDay_{};
    std::string windowLastDateKey_;  // its "yyyymmdd"
};

template <typename Visit>
void SlotMap::forEachEntry(Visit&& visit) const
{
    if (window_) {
        for (int index = 0; index < window_->slotCount(); ++index) {
            const std::string_view value = window_->valueAt(index);
            if (!value.empty())
                visit(window_->keyAt(index), std::string(value));
        }
    }
    later_.forEach([&visit](std::uint64_t key, char value) {
        visit(slotKeyText(key), std::string(1, value));
    });
    for (const auto& [key, value] : others_)
        visit(key, value);
}

}  // namespace kuvra

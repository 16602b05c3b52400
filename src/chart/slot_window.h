#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar.h"

namespace kuvra {

// The one-character values of every slot key of 93 days in a flat table, one entry per slot,
// a key placed by arithmetic on its digits: no hashing and no key text kept. The days run from
// the load day - 91 to the load day + 1, every key the page phase can look up, also when the
// page phase starts after midnight.
class SlotWindow {
public:
    static constexpr int kDays = 93;
    static constexpr int kSlotsPerDay = 288;

    // The window of the days from `loadDay` - 91 to `loadDay` + 1 (its time is ignored).
    explicit SlotWindow(const LocalDateTime& loadDay);

    // The table index of a slot key of the window, or -1 for any other text: how a log line's
    // key is placed.
    int indexOf(std::string_view key) const;
    // The table index of the slot `slot` (0 to 287) of the date of `day`, or -1 when the date
    // lies outside the window: how the page phase looks a slot up, without key text.
    int indexOf(const LocalDateTime& day, int slot) const;
    // The value at `index`; empty when nothing is stored there.
    std::string_view valueAt(int index) const;
    // Stores `value` at `index`; true when nothing was stored there before.
    bool put(int index, char value);
    // Empties the entry at `index`; true when something was stored there.
    bool clear(int index);
    // True when every day of the 91 ending with `today` lies in the window.
    bool covers(const LocalDateTime& today) const;

    int slotCount() const { return static_cast<int>(table_.size()); }
    // The slot key of `index`: "yyyymmddhhmm".
    std::string keyAt(int index) const;

private:
    static constexpr std::uint16_t kPresent = 0x100;

    // The window index of the day that 8 characters "yyyymmdd" name, or -1.
    int dayIndex(const char* date) const;
    // The window index of the date year-month-day, or -1.
    int dayIndex(int year, int month, int day) const;

    LocalDateTime firstDay_{};
    int firstMonth_ = 0;  // year * 12 + month - 1 of the first day
    int monthCount_ = 0;
    int monthStart_[5] = {};  // window day index of day 1 of each month (may be negative)
    int monthLength_[5] = {};
    // 0: absent; kPresent | c: the one-character value c.
    std::vector<std::uint16_t> table_;
    // The date characters of the log key placed last and their day index: only a cache, as a
    // log's keys come in runs of one day.
    mutable std::uint64_t lastDate_ = 0;
    mutable int lastDayIndex_ = -1;
};

namespace slot_window_detail {

// The value of two decimal digits at `text`, or -1 when one of them is not a digit.
inline int twoDigitsAt(const char* text)
{
    const unsigned tens = static_cast<unsigned char>(text[0]) - static_cast<unsigned>('0');
    const unsigned ones = static_cast<unsigned char>(text[1]) - static_cast<unsigned>('0');
    if (tens > 9 || ones > 9)
        return -1;
    return static_cast<int>(tens * 10 + ones);
}

// Every character once, so a one-character value can be handed out as a view.
struct Characters {
    char all[256];
    constexpr Characters() : all()
    {
        for (int c = 0; c < 256; ++c)
            all[c] = static_cast<char>(c);
    }
};
inline constexpr Characters kCharacters{};

}  // namespace slot_window_detail

inline int SlotWindow::indexOf(std::string_view key) const
{
    if (key.size() != 12)
        return -1;
    // Keys come in runs of one day (the log follows the clock, the page walks day by day), so
    // the date of the previous key is remembered.
    std::uint64_t date;
    std::memcpy(&date, key.data(), sizeof date);
    if (date != lastDate_) {
        lastDate_ = date;
        lastDayIndex_ = dayIndex(key.data());
    }
    if (lastDayIndex_ < 0)
        return -1;
    const int hour = slot_window_detail::twoDigitsAt(key.data() + 8);
    const int minute = slot_window_detail::twoDigitsAt(key.data() + 10);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 55 || minute % 5 != 0)
        return -1;
    return lastDayIndex_ * kSlotsPerDay + hour * 12 + minute / 5;
}

inline int SlotWindow::indexOf(const LocalDateTime& day, int slot) const
{
    if (slot < 0 || slot >= kSlotsPerDay)
        return -1;
    const int index = dayIndex(day.year, day.month, day.day);
    return index < 0 ? -1 : index * kSlotsPerDay + slot;
}

inline std::string_view SlotWindow::valueAt(int index) const
{
    const std::uint16_t entry = table_[static_cast<std::size_t>(index)];
    if (entry == 0)
        return {};
    return std::string_view(&slot_window_detail::kCharacters.all[entry & 0xFFu], 1);
}

inline bool SlotWindow::put(int index, char value)
{
    std::uint16_t& entry = table_[static_cast<std::size_t>(index)];
    const bool wasEmpty = entry == 0;
    entry = static_cast<std::uint16_t>(kPresent | static_cast<unsigned char>(value));
    return wasEmpty;
}

inline bool SlotWindow::clear(int index)
{
    std::uint16_t& entry = table_[static_cast<std::size_t>(index)];
    const bool wasStored = entry != 0;
    entry = 0;
    return wasStored;
}

}  // namespace kuvra

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calendar/calendar.h"

namespace kuvra {

// `key` as the number it spells when it is a slot key, 12 digits "yyyymmddhhmm" naming a
// five-minute slot of a real (Gregorian) date after the date of `day`; nullopt otherwise.
std::optional<std::uint64_t> slotKeyAfter(std::string_view key, const LocalDateTime& day);

// The 12 digits of a slot key number.
std::string slotKeyText(std::uint64_t key);

// Records under slot keys after the days a refresh charts (a clock set back leaves them): the
// last value read under each key, handed out in time order. They are not charted, but kept.
class LaterRecords {
public:
    // Stores `value` under `key`, a number from slotKeyAfter(); a later value replaces it.
    void store(std::uint64_t key, char value);
    // The number of distinct keys.
    std::size_t size() const;
    // Calls visit(key, value) for every key in ascending order, with its last value.
    template <typename Visit>
    void forEach(Visit&& visit) const;

private:
    // Sorts the entries by key and keeps the last value of each, so that a log that repeats
    // a key costs no more than one entry for it.
    void settle() const;

    mutable std::vector<std::pair<std::uint64_t, char>> entries_;
    mutable std::size_t settled_ = 0;  // the entries before this index are sorted and unique
};

template <typename Visit>
void LaterRecords::forEach(Visit&& visit) const
{
    settle();
    for (const auto& [key, value] : entries_)
        visit(key, value);
}

}  // namespace kuvra

/*
 * Turns slot keys dated after a given day into numbers whose order is time order, and keeps one
 * value per key. Storing only appends; sorting and dropping repeats wait until enough entries have
 * gathered or the records are read, so a store needs no lookup.
 */
#include "chart/later_records.h"

#include <algorithm>

namespace kuvra {

namespace {

int digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        // A character below '0' wraps to a large unsigned number, so the one comparison rejects
        // both sides of the digit range. The -1 then fails the caller's range checks.
        const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit > 9)
            return -1;
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::uint64_t> slotKeyAfter(std::string_view key, const LocalDateTime& day)
{
    if (key.size() != 12)
        return std::nullopt;
    const int year = digitsAt(key, 0, 4);
    const int month = digitsAt(key, 4, 2);
    const int date = digitsAt(key, 6, 2);
    const int hour = digitsAt(key, 8, 2);
    const int minute = digitsAt(key, 10, 2);
    // The month is tested before daysInMonth() uses it as a table index, so this order must stay.
    if (year < 1 || month < 1 || month > 12 || date < 1 || date > daysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 55 || minute % 5 != 0)
        return std::nullopt;
    // 5 March 2024 becomes 20240305. The time of day takes no part, so a later slot on the same
    // date is still refused.
    const long long dateNumber = year * 10000LL + month * 100 + date;
    if (dateNumber <= day.year * 10000LL + day.month * 100 + day.day)
        return std::nullopt;
    // With 09:35 that date becomes 202403050935, which needs more than 32 bits.
    return static_cast<std::uint64_t>(dateNumber) * 10000 + static_cast<std::uint64_t>(hour) * 100 +
           static_cast<std::uint64_t>(minute);
}

std::string slotKeyText(std::uint64_t key)
{
    std::string text(12, '0');
    // Filled from the right, so a number with fewer digits keeps its leading zeros.
    for (std::size_t i = 12; i-- > 0; key /= 10)
        text[i] = static_cast<char>('0' + key % 10);
    return text;
}

void LaterRecords::store(std::uint64_t key, char value)
{
    entries_.emplace_back(key, value);
    // The limit grows with the unique entries: the first settling comes at 4096 entries and, if
    // all were distinct, the next at 12288. Repeated keys thus cannot pile up without bound, and
    // sorting stays rare.
    if (entries_.size() >= 2 * settled_ + 4096)
        settle();
}

std::size_t LaterRecords::size() const
{
    settle();
    return entries_.size();
}

void LaterRecords::settle() const
{
    if (settled_ == entries_.size())
        return;
    // Stable: among equal keys the order of reading stays, and the last one read wins.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Compacts in place; kept never passes i, so no unread entry is overwritten. Keys 5, 5, 7
        // with values '0', '1', '0' leave 5 with '1' and 7 with '0'.
        if (kept > 0 && entries_[kept - 1].first == entries_[i].first)
            entries_[kept - 1].second = entries_[i].second;
        else
            entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
    settled_ = kept;
}

}  // namespace kuvra

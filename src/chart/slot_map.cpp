#include "chart/slot_map.h"

#include <cstdint>

namespace kuvra {

namespace {

// What a value of more than one character is kept as: not a state, so neither charted as one
// nor copied to the swap file.
constexpr char kNotAState = '\0';

}  // namespace

SlotMap::SlotMap(const LocalDateTime& loadDay)
    : window_(loadDay), windowLastDay_(addDays(loadDay, 1)),
      windowLastDateKey_(formatDateKey(windowLastDay_))
{
}

void SlotMap::store(std::string_view key, std::string_view value)
{
    const char kept = value.size() == 1 ? value[0] : kNotAState;
    const int index = window_.indexOf(key);
    // Only what the page phase can look up is kept, and the records after it.
    if (index < 0) {
        // Most such keys are old records: one comparison of their date digits turns them away.
        if (key.size() != 12 || key.compare(0, 8, windowLastDateKey_) <= 0)
            return;
        if (const auto later = slotKeyAfter(key, windowLastDay_))
            later_.store(*later, kept);
        return;
    }
    if (value.empty()) {
        if (window_.clear(index))
            --size_;
        return;
    }
    if (window_.put(index, kept))
        ++size_;
}

std::string_view SlotMap::valueAt(const LocalDateTime& day, int slot) const
{
    const int index = window_.indexOf(day, slot);
    return index < 0 ? std::string_view() : window_.valueAt(index);
}

void SlotMap::forEachAfter(const LocalDateTime& today,
                           const std::function<void(std::string_view key, char value)>& visit) const
{
    // The window's days after today (a page phase of the load day charts up to the day before
    // the window's last), then the keys beyond the window.
    const int start = window_.indexOf(addDays(today, 1), 0);
    if (start >= 0) {
        for (int index = start; index < window_.slotCount(); ++index) {
            const std::string_view value = window_.valueAt(index);
            if (!value.empty())
                visit(window_.keyAt(index), value[0]);
        }
    }
    const std::uint64_t todayNumber =
        static_cast<std::uint64_t>(today.year * 10000LL + today.month * 100 + today.day);
    later_.forEach([&](std::uint64_t key, char value) {
        if (key / 10000 > todayNumber)
            visit(slotKeyText(key), value);
    });
}

bool SlotMap::covers(const LocalDateTime& today) const
{
    return window_.covers(today);
}

}  // namespace kuvra

#include "chart/slot_map.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kuvra {

SlotMap::SlotMap() = default;

SlotMap::SlotMap(const LocalDateTime& loadDay)
    : window_(std::in_place, loadDay), windowLastDay_(addDays(loadDay, 1)),
      windowLastDateKey_(formatDateKey(windowLastDay_))
{
}

void SlotMap::store(std::string_view key, std::string_view value)
{
    if (!window_) {
        if (others_.insert_or_assign(std::string(key), std::string(value)).second)
            ++size_;
        return;
    }
    const int index = window_->indexOf(key);
    // A map made for a day keeps only what the page phase can look up, and the records after it.
    if (index < 0) {
        // Most such keys are old records: one comparison of their date digits turns them away.
        if (key.size() != 12 || key.compare(0, 8, windowLastDateKey_) <= 0)
            return;
        if (const auto later = slotKeyAfter(key, windowLastDay_))
            later_.store(*later, value.size() == 1 ? value[0] : '\0');  // '\0': not a state either
        return;
    }
    if (value.size() == 1) {
        if (window_->put(index, value[0]) &&
            (others_.empty() || others_.erase(std::string(key)) == 0))
            ++size_;
        return;
    }
    if (window_->clear(index))
        --size_;
    if (others_.insert_or_assign(std::string(key), std::string(value)).second)
        ++size_;
}

std::string_view SlotMap::lookup(std::string_view key) const
{
    if (window_) {
        const int index = window_->indexOf(key);
        if (index < 0)
            return {};
        const std::string_view value = window_->valueAt(index);
        if (!value.empty())
            return value;
    }
    if (others_.empty())
        return {};
    const auto found = others_.find(std::string(key));
    return found == others_.end() ? std::string_view() : std::string_view(found->second);
}

bool SlotMap::contains(std::string_view key) const
{
    if (window_) {
        const int index = window_->indexOf(key);
        if (index < 0)
            return false;
        if (!window_->valueAt(index).empty())
            return true;
    }
    return others_.count(std::string(key)) != 0;
}

void SlotMap::forEachAfter(const LocalDateTime& today,
                           const std::function<void(std::string_view key, char value)>& visit) const
{
    if (!window_) {
        std::vector<std::pair<std::uint64_t, char>> later;
        for (const auto& [key, value] : others_) {
            const auto number = slotKeyAfter(key, today);
            if (number && value.size() == 1)
                later.emplace_back(*number, value[0]);
        }
        std::sort(later.begin(), later.end());
        for (const auto& [key, value] : later)
            visit(slotKeyText(key), value);
        return;
    }
    // The window's days after today (a page phase of the load day charts up to the day before
    // the window's last), then the keys beyond the window.
    const int start = window_->indexOf(formatDateKey(addDays(today, 1)) + "0000");
    if (start >= 0) {
        for (int index = start; index < window_->slotCount(); ++index) {
            const std::string_view value = window_->valueAt(index);
            if (!value.empty())
                visit(window_->keyAt(index), value[0]);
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
    return !window_ || window_->covers(today);
}

}  // namespace kuvra

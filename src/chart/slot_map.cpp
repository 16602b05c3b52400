#include "chart/slot_map.h"

namespace kuvra {

SlotMap::SlotMap() = default;

SlotMap::SlotMap(const LocalDateTime& loadDay) : window_(std::in_place, loadDay) {}

void SlotMap::store(std::string_view key, std::string_view value)
{
    if (!window_) {
        if (others_.insert_or_assign(std::string(key), std::string(value)).second)
            ++size_;
        return;
    }
    const int index = window_->indexOf(key);
    // A map made for a day keeps only what the page phase can look up.
    if (index < 0)
        return;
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

bool SlotMap::covers(const LocalDateTime& today) const
{
    return !window_ || window_->covers(today);
}

}  // namespace kuvra

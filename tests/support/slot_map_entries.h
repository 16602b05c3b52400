#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/slot_map.h"

namespace kuvra::test {

using SlotMapEntry = std::pair<std::string, std::string>;

// Every entry `map` keeps, in the order it visits them.
inline std::vector<SlotMapEntry> entries(const SlotMap& map)
{
    std::vector<SlotMapEntry> all;
    map.forEachEntry([&all](std::string key, std::string value) {
        all.emplace_back(std::move(key), std::move(value));
    });
    return all;
}

// The value under `key`; throws std::out_of_range when nothing is stored there.
inline std::string valueAt(const SlotMap& map, std::string_view key)
{
    if (!map.contains(key))
        throw std::out_of_range("no value under " + std::string(key));
    return std::string(map.lookup(key));
}

}  // namespace kuvra::test

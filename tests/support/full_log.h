/*
 * Builds a log file of 15-byte records, oldest first, replacing what the path held.
 */
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace kuvra::test {

// Every slot of the 91 days ending 3 February 2024, 26,208 records, both states mixed.
inline void writeFullLog(const std::string& path)
{
    using namespace std::chrono;
    // Binary mode keeps the explicit \r\n from being translated again on Windows.
    std::ofstream out(path, std::ios::binary);
    const sys_days today = year{2024} / February / 3;
    for (int offset = -90; offset <= 0; ++offset) {
        const year_month_day day{today + days{offset}};
        for (int slot = 0; slot < 288; ++slot) {
            char record[32];
            // Slot 13 becomes 0105. The state is 1 at every third slot, shifting by one slot from
            // day to day; a negative sum still leaves remainder 0 when divisible.
            std::snprintf(record, sizeof record, "%04d%02u%02u%02d%02d%d\r\n",
                          static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                          static_cast<unsigned>(day.day()), slot / 12, slot % 12 * 5,
                          (slot * 7 + offset) % 3 == 0 ? 1 : 0);
            out << record;
        }
    }
}

}  // namespace kuvra::test

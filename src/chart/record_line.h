#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kuvra {

// Tells the log's records from its other lines. A record is what the sampler writes: 13
// characters, a slot key of a real date and slot time ("yyyymmddhhmm", hour 00 to 23, minutes a
// multiple of five) and the state digit "0" or "1". Everything else in a log (a cut line, a key
// without state, a blank, a line of another program's or another encoding) is not one.
class RecordLines {
public:
    // `line` as a line reader hands it on; `longer` when the line was longer than that.
    bool isRecord(std::string_view line, bool longer = false)
    {
        // '0' and '1' differ in their lowest bit alone: one test without a branch on the state.
        if (longer || line.size() != 13 || (line[12] | 1) != '1')
            return false;
        std::uint64_t date;
        std::uint64_t time;
        std::memcpy(&date, line.data(), 8);
        std::memcpy(&time, line.data() + 4, 8);  // the month, day, hour and minute
        if (!allDigits(date) || !allDigits(time))
            return false;
        // Hour 00 to 23; minutes 00 to 55 in steps of five.
        if (line[8] > '2' || (line[8] == '2' && line[9] > '3') || line[10] > '5' ||
            (line[11] != '0' && line[11] != '5'))
            return false;
        if (date != lastDate_) {
            lastDate_ = date;
            lastDateReal_ = realDate(line.data());
        }
        return lastDateReal_;
    }

private:
    // True when the eight bytes of `word` are all ASCII digits.
    static bool allDigits(std::uint64_t word)
    {
        constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
        // Each byte below '0' borrows into its high bit, each above '9' carries into it.
        const std::uint64_t below = word - 0x3030303030303030ULL;
        const std::uint64_t above = word + 0x4646464646464646ULL;
        return ((below | above | word) & kHighs) == 0;
    }
    // True when the eight digits at `date` ("yyyymmdd") name a day of the calendar.
    static bool realDate(const char* date);

    // The eight date characters of the record seen last, and whether they name a real date:
    // records come in runs of one day.
    std::uint64_t lastDate_ = 0;
    bool lastDateReal_ = false;
};

}  // namespace kuvra

/*
 * Checks eight date characters against the Gregorian calendar; isRecord() calls it only after
 * finding them all digits, and only when the date differs from the previous one.
 */
#include "chart/record_line.h"

namespace kuvra {

bool RecordLines::realDate(const char* date)
{
    const auto digitsAt = [date](int at, int count) {
        int value = 0;
        for (int i = at; i < at + count; ++i)
            value = value * 10 + (date[i] - '0');
        return value;
    };
    const int year = digitsAt(0, 4);
    const int month = digitsAt(4, 2);
    const int day = digitsAt(6, 2);
    // Keeps the month within the table below.
    if (month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kLengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace kuvra

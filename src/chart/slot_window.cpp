#include "chart/slot_window.h"

namespace kuvra {

namespace {

// The value of `count` decimal digits at `text`, or -1 when one of them is not a digit.
int digitsAt(const char* text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit > 9)
            return -1;
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

bool before(const LocalDateTime& a, const LocalDateTime& b)
{
    if (a.year != b.year)
        return a.year < b.year;
    if (a.month != b.month)
        return a.month < b.month;
    return a.day < b.day;
}

void putTwoDigits(std::string& out, int value)
{
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

SlotWindow::SlotWindow(const LocalDateTime& loadDay)
    : firstDay_(addDays(loadDay, -91)), table_(static_cast<std::size_t>(kDays * kSlotsPerDay))
{
    // The months the window touches, with the window index of each month's first day, so that a
    // key's date is placed by arithmetic alone.
    firstMonth_ = firstDay_.year * 12 + firstDay_.month - 1;
    for (int index = 0; index < kDays; ++index) {
        const LocalDateTime day = addDays(firstDay_, index);
        const int month = day.year * 12 + day.month - 1 - firstMonth_;
        if (month == monthCount_) {
            monthStart_[month] = index - (day.day - 1);
            ++monthCount_;
        }
        // The last day seen: the month's length, or the window's end, past which keys are refused.
        monthLength_[month] = day.day;
    }
}

int SlotWindow::dayIndex(const char* date) const
{
    return dayIndex(digitsAt(date, 4), digitsAt(date + 4, 2), digitsAt(date + 6, 2));
}

int SlotWindow::dayIndex(int year, int month, int day) const
{
    if (year < 0 || month < 1 || month > 12 || day < 1)
        return -1;
    const int monthIndex = year * 12 + month - 1 - firstMonth_;
    if (monthIndex < 0 || monthIndex >= monthCount_ || day > monthLength_[monthIndex])
        return -1;
    const int index = monthStart_[monthIndex] + day - 1;
    return index >= 0 && index < kDays ? index : -1;
}

bool SlotWindow::covers(const LocalDateTime& today) const
{
    return !before(addDays(today, -(91 - 1)), firstDay_) &&
           !before(addDays(firstDay_, kDays - 1), today);
}

std::string SlotWindow::keyAt(int index) const
{
    std::string key = formatDateKey(addDays(firstDay_, index / kSlotsPerDay));
    putTwoDigits(key, index % kSlotsPerDay / 12);
    putTwoDigits(key, index % 12 * 5);
    return key;
}

}  // namespace kuvra

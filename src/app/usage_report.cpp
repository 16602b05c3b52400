/*
 * Turns command-line arguments into a report request, loads the log into a slot map, and prints
 * the totals as a table, CSV or JSON. The three formatters share one walk over the last days of
 * the totals, which hands them each day in turn and the sums of a week once its last shown day has
 * been handed over. Counts stay in slots until they are printed, where they become minutes or
 * hours. Nothing is kept between calls, so the request, the totals and the text can each be
 * produced on their own.
 */
#include "app/usage_report.h"

#include <cstdio>
#include <string_view>

#include "chart/chart_page.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"

namespace kuvra {

namespace {

constexpr int kSlotMinutes = 5;
constexpr std::string_view kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr int kMonday = 1;
constexpr int kSunday = 0;

// The sums of a run of days.
struct Sums {
    // Set from the first day added, so a run that starts on a Wednesday still carries the Monday
    // two days earlier.
    LocalDateTime monday;  // the week's Monday, perhaps before the first day summed
    int days = 0;
    int usedSlots = 0;
    int saverSlots = 0;
    int otherSlots = 0;
    int unrecordedSlots = 0;

    void add(const DayTotals& day)
    {
        ++days;
        usedSlots += day.usedSlots;
        saverSlots += day.saverSlots;
        otherSlots += day.otherSlots;
        unrecordedSlots += day.unrecordedSlots();
    }
};

// Formats twice: the first pass only measures, the second writes. The values go through C variable
// arguments, so strings have to come in as `c_str()`; temporaries made in the call live until it
// returns. A formatting error or an empty outcome gives an empty string.
std::string printed(const char* format, auto... values)
{
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0)
        return {};
    // One more than the length, because `snprintf` also writes a terminating null; `pop_back`
    // takes it off again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.pop_back();
    return text;
}

// "h:mm" of a number of slots.
std::string hoursAndMinutes(int slots)
{
    const int minutes = slots * kSlotMinutes;
    return printed("%d:%02d", minutes / 60, minutes % 60);
}

// "hh:mm", the label the chart gives the slot.
std::string slotLabel(int slot)
{
    // An hour has 12 slots: slot 101 is hour 8 with 5 slots left over, so "08:25". The slot must
    // not be negative; callers check for a used slot first.
    return printed("%02d:%02d", slot / 12, slot % 12 * kSlotMinutes);
}

std::string isoDate(const LocalDateTime& day)
{
    return printed("%04d-%02d-%02d", day.year, day.month, day.day);
}

std::string_view weekdayName(const LocalDateTime& day)
{
    return kWeekdayNames[weekday(day)];
}

LocalDateTime mondayOf(const LocalDateTime& day)
{
    // Counts the days since Monday with Sunday as 0: a Monday goes back (1 + 6) % 7 = 0 days, a
    // Wednesday 2, and a Sunday 6, which puts it at the end of its week rather than at the start
    // of the next.
    return addDays(day, -((weekday(day) + 6) % 7));
}

// Walks the days shown: onDay for each, and onWeek after a Sunday and after the last day.
template <typename OnDay, typename OnWeek>
void walk(const UsageTotals& totals, int days, OnDay&& onDay, OnWeek&& onWeek)
{
    // `days` must not exceed the number of totals, or this unsigned subtraction wraps;
    // formatUsageReport() sees to that. With 91 totals and 7 days the walk starts at index 84.
    const std::size_t first = totals.days.size() - static_cast<std::size_t>(days);
    Sums week;
    for (std::size_t i = first; i < totals.days.size(); ++i) {
        const DayTotals& day = totals.days[i];
        if (week.days == 0)
            week.monday = mondayOf(day.date);
        week.add(day);
        onDay(day);
        // One condition covers both ends of a week, so a last day that is a Sunday still reports
        // its week once.
        if (weekday(day.date) == kSunday || i + 1 == totals.days.size()) {
            onWeek(week);
            // Bringing `days` back to 0 is what makes the next day set a new Monday.
            week = Sums{};
        }
    }
}

std::string table(const UsageTotals& totals, int days)
{
    std::string out =
        printed("%-16s%8s%8s%11s%7s%7s\n", "Day", "In use", "Saver", "No record", "First", "Last");
    // Summed over the days shown only, unlike `recordsAfterToday` below, which does not depend on
    // `days`.
    int otherSlots = 0;
    walk(
        totals, days,
        [&](const DayTotals& day) {
            const std::string label =
                formatDateLabel(day.date) + " " + std::string(weekdayName(day.date));
            // A negative first slot means the day has no used slot, so neither slot may be turned
            // into a label.
            const bool used = day.firstUsedSlot >= 0;
            out += printed("%-16s%8s%8s%11s%7s%7s\n", label.c_str(),
                           hoursAndMinutes(day.usedSlots).c_str(),
                           hoursAndMinutes(day.saverSlots).c_str(),
                           hoursAndMinutes(day.unrecordedSlots()).c_str(),
                           used ? slotLabel(day.firstUsedSlot).c_str() : "-",
                           used ? slotLabel(day.lastUsedSlot).c_str() : "-");
            otherSlots += day.otherSlots;
        },
        [&](const Sums& week) {
            const LocalDateTime sunday = addDays(week.monday, 6);
            // "Week 03/04-03/10" is exactly 16 characters, the width of the first column, so the
            // figures stay aligned with those of the days.
            const std::string label = printed("Week %02d/%02d-%02d/%02d", week.monday.month,
                                              week.monday.day, sunday.month, sunday.day);
            out +=
                printed("%-16s%8s%8s%11s", label.c_str(), hoursAndMinutes(week.usedSlots).c_str(),
                        hoursAndMinutes(week.saverSlots).c_str(),
                        hoursAndMinutes(week.unrecordedSlots).c_str());
            // The first and the last week may be cut off by the range shown; the number of days
            // summed then takes the place of the first and last use.
            out += week.days < 7
                       ? printed("  (%d %s)\n", week.days, week.days == 1 ? "day" : "days")
                       : std::string("\n");
        });
    if (otherSlots > 0)
        out +=
            printed("Slots with a value other than 0 or 1, counted as no record: %d\n", otherSlots);
    if (totals.recordsAfterToday > 0)
        out += printed("Records dated after today, kept in the log but on no day: %zu\n",
                       totals.recordsAfterToday);
    return out;
}

std::string csv(const UsageTotals& totals, int days)
{
    std::string out =
        "kind,date,weekday,days,used_minutes,saver_minutes,unrecorded_minutes,other_minutes,"
        "first_use,last_use\n";
    walk(
        totals, days,
        [&](const DayTotals& day) {
            const bool used = day.firstUsedSlot >= 0;
            out += printed("day,%s,%s,1,%d,%d,%d,%d,%s,%s\n", isoDate(day.date).c_str(),
                           std::string(weekdayName(day.date)).c_str(), day.usedSlots * kSlotMinutes,
                           day.saverSlots * kSlotMinutes, day.unrecordedSlots() * kSlotMinutes,
                           day.otherSlots * kSlotMinutes,
                           used ? slotLabel(day.firstUsedSlot).c_str() : "",
                           used ? slotLabel(day.lastUsedSlot).c_str() : "");
        },
        [&](const Sums& week) {
            // The weekday and both use times stay empty, which keeps the ten fields of the header
            // in a week's row too.
            out += printed("week,%s,,%d,%d,%d,%d,%d,,\n", isoDate(week.monday).c_str(), week.days,
                           week.usedSlots * kSlotMinutes, week.saverSlots * kSlotMinutes,
                           week.unrecordedSlots * kSlotMinutes, week.otherSlots * kSlotMinutes);
        });
    return out;
}

// The text is not escaped, so it must hold no quotes or backslashes; slot labels are digits and a
// colon.
std::string quotedOrNull(bool present, const std::string& text)
{
    return present ? "\"" + text + "\"" : std::string("null");
}

std::string json(const UsageTotals& totals, int days)
{
    std::string dayLines;
    std::string weekLines;
    walk(
        totals, days,
        [&](const DayTotals& day) {
            const bool used = day.firstUsedSlot >= 0;
            // The separator goes before an entry, not after it, so the last one has no trailing
            // comma, which JSON does not allow.
            dayLines += dayLines.empty() ? "\n" : ",\n";
            dayLines +=
                printed("    {\"date\": \"%s\", \"weekday\": \"%s\", \"used_minutes\": %d, "
                        "\"saver_minutes\": %d, \"unrecorded_minutes\": %d, \"other_minutes\": %d, "
                        "\"first_use\": %s, \"last_use\": %s}",
                        isoDate(day.date).c_str(), std::string(weekdayName(day.date)).c_str(),
                        day.usedSlots * kSlotMinutes, day.saverSlots * kSlotMinutes,
                        day.unrecordedSlots() * kSlotMinutes, day.otherSlots * kSlotMinutes,
                        quotedOrNull(used, used ? slotLabel(day.firstUsedSlot) : "").c_str(),
                        quotedOrNull(used, used ? slotLabel(day.lastUsedSlot) : "").c_str());
        },
        [&](const Sums& week) {
            weekLines += weekLines.empty() ? "\n" : ",\n";
            weekLines +=
                printed("    {\"monday\": \"%s\", \"days\": %d, \"used_minutes\": %d, "
                        "\"saver_minutes\": %d, \"unrecorded_minutes\": %d, \"other_minutes\": %d}",
                        isoDate(week.monday).c_str(), week.days, week.usedSlots * kSlotMinutes,
                        week.saverSlots * kSlotMinutes, week.unrecordedSlots * kSlotMinutes,
                        week.otherSlots * kSlotMinutes);
        });
    return "{\n  \"days\": [" + dayLines + "\n  ],\n  \"weeks\": [" + weekLines +
           "\n  ],\n  \"records_after_today\": " + std::to_string(totals.recordsAfterToday) +
           "\n}\n";
}

// At most two digits are taken, so the value cannot overflow; "07" gives 7, while "0", "-1" and
// "100" are refused. `days` changes only on success.
bool parseDays(const std::string& text, int& days)
{
    if (text.empty() || text.size() > 2)
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kChartDays)
        return false;
    days = value;
    return true;
}

}  // namespace

ReportRequest parseReportArguments(const std::vector<std::string>& arguments, std::string& error)
{
    ReportRequest request;
    bool folderGiven = false;
    error.clear();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--format") {
            // Taking the value also steps past it. When `--format` comes last, the empty value
            // matches no format and ends in the error.
            const std::string value = hasValue ? arguments[++i] : "";
            if (value == "table") {
                request.format = ReportFormat::Table;
            } else if (value == "csv") {
                request.format = ReportFormat::Csv;
            } else if (value == "json") {
                request.format = ReportFormat::Json;
            } else {
                error = "--format takes table, csv or json";
                return {};
            }
        } else if (argument == "--days") {
            if (!hasValue || !parseDays(arguments[++i], request.days)) {
                // The limit in this text is written out, while parseDays() takes it from
                // `kChartDays`; the two have to change together.
                error = "--days takes a number of days from 1 to 91";
                return {};
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            error = "unknown option " + argument;
            return {};
        } else if (folderGiven) {
            error = "one folder at most";
            return {};
        } else {
            request.folder = argument;
            folderGiven = true;
        }
    }
    return request;
}

UsageTotals loadUsageTotals(FileSystem& files, const std::string& logPath,
                            const LocalDateTime& today)
{
    SlotMap map(today);
    // A FileError passes through to the caller, even for a missing log, which a refresh would
    // treat as an empty one.
    loadSlotMap(files, logPath, map);
    return usageTotals(map, today);
}

std::string formatUsageReport(const UsageTotals& totals, ReportFormat format, int days)
{
    // A number out of range means all the days there are. This also keeps the start index in
    // walk() from wrapping.
    if (days < 1 || static_cast<std::size_t>(days) > totals.days.size())
        days = static_cast<int>(totals.days.size());
    switch (format) {
    case ReportFormat::Csv:
        return csv(totals, days);
    case ReportFormat::Json:
        return json(totals, days);
    case ReportFormat::Table:
        break;
    }
    return table(totals, days);
}

}  // namespace kuvra

/*
 * Turns the slots recorded in an activity log into a usage report as a table, CSV or JSON, and
 * reads the command line that asks for one. parseReportArguments yields the request,
 * loadUsageTotals the totals, reportDays makes an index range of the two, and formatUsageReport
 * clamps that range and hands it to one writer. The writers share walk, which passes them the days
 * in order and the sums of each week or month, so grouping is decided in one place. A refused
 * command line or range comes back as text in `error`.
 */
#include "app/usage_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/tool_options.h"
#include "chart/chart_page.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"

namespace kuvra {

namespace {

// slotLabel divides by 12 slots an hour on its own, so this value and that divisor have to change
// together.
constexpr int kSlotMinutes = 5;
// Indexed by weekday(), hence Sunday first.
constexpr std::string_view kWeekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The sums of a run of days: a week, a month.
struct Sums {
    LocalDateTime start;  // the week's Monday or the month's first day, perhaps before the days
    // Zero marks a group not yet begun, which is how walk knows to set `start`; partOf compares it
    // with the full length of the week or month.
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

// Formats with snprintf into a string of whatever length is needed. The values go through C
// varargs, so strings must be passed as c_str(); temporaries made in the call live until it
// returns.
std::string printed(const char* format, auto... values)
{
    // This first pass only measures. An error (negative) and an empty result (zero) both give an
    // empty string.
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0)
        return {};
    // snprintf also writes a terminating null, so the buffer is one longer than the text and
    // pop_back drops that byte again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.pop_back();
    return text;
}

// "h:mm" of a number of slots.
std::string hoursAndMinutes(int slots)
{
    // Hours are not wrapped at 24, since sums of weeks and months go beyond a day: 600 slots are
    // 3000 minutes, "50:00".
    const int minutes = slots * kSlotMinutes;
    return printed("%d:%02d", minutes / 60, minutes % 60);
}

// "hh:mm" of the start of a slot, the label the chart gives it; the slot after the last one
// of the day is "24:00".
std::string slotLabel(int slot)
{
    // Slot 287 gives 23 and 11 * 5, "23:55"; slot 288 gives "24:00".
    return printed("%02d:%02d", slot / 12, slot % 12 * kSlotMinutes);
}

// The first use is the start of the first slot in use, the last use the end of the last one.
std::string firstUse(const DayTotals& day)
{
    // A negative slot index means the day had no use; the empty string becomes an empty CSV field
    // or a JSON null.
    return day.firstUsedSlot >= 0 ? slotLabel(day.firstUsedSlot) : std::string();
}

std::string lastUse(const DayTotals& day)
{
    // The end of a slot is the start of the one after it, hence the + 1: a last used slot of 287
    // gives "24:00", not "23:55".
    return day.lastUsedSlot >= 0 ? slotLabel(day.lastUsedSlot + 1) : std::string();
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
    // The days since Monday: 0 for Monday (7 % 7), 6 for Sunday (6 % 7), so a Sunday goes back to
    // the Monday before it and not on to the next one.
    return addDays(day, -((weekday(day) + 6) % 7));
}

LocalDateTime firstOfMonth(const LocalDateTime& day)
{
    return LocalDateTime{day.year, day.month, 1};
}

// "yyyy-Www", the ISO 8601 week of its Monday: the week belongs to the year of its Thursday.
std::string isoWeek(const LocalDateTime& monday)
{
    // Monday 2024-12-30 has its Thursday on 2025-01-02, one day after new year: 1 / 7 + 1 is week
    // 1, so the text is "2025-W01" though the Monday lies in 2024.
    const LocalDateTime thursday = addDays(monday, 3);
    const LocalDateTime newYear{thursday.year, 1, 1};
    const auto week = (daysSinceEpoch(thursday) - daysSinceEpoch(newYear)) / 7 + 1;
    return printed("%04d-W%02d", thursday.year, static_cast<int>(week));
}

std::string isoMonth(const LocalDateTime& first)
{
    return printed("%04d-%02d", first.year, first.month);
}

// `first` must be the first of its month, as the length is the distance to the first of the next:
// for February 2024, the 28th plus 4 is March 3, and March 1 less February 1 is 29.
int daysInMonth(const LocalDateTime& first)
{
    // Four days after the 28th is always in the next month.
    const LocalDateTime next = firstOfMonth(addDays(LocalDateTime{first.year, first.month, 28}, 4));
    return static_cast<int>(daysSinceEpoch(next) - daysSinceEpoch(first));
}

// Walks the days shown: onDay for each, and onGroup after the last day of each week (or month)
// and after the last day shown.
template <typename OnDay, typename OnGroup>
void walk(const UsageTotals& totals, const ReportDays& days, ReportPeriod by, OnDay&& onDay,
          OnGroup&& onGroup)
{
    // Day falls in with Week here, which is why the daily report also gets weekly sums.
    const auto groupOf = [by](const LocalDateTime& date) {
        return by == ReportPeriod::Month ? firstOfMonth(date) : mondayOf(date);
    };
    Sums group;
    // The range must lie within totals.days, as nothing here checks it; formatUsageReport clamps
    // it first.
    const std::size_t end = days.first + days.count;
    for (std::size_t i = days.first; i < end; ++i) {
        const DayTotals& day = totals.days[i];
        // The group starts at its calendar start, not at the first day shown: a range that opens
        // on a Wednesday still names that week's Monday, and `days` tells how much of it was
        // summed.
        if (group.days == 0)
            group.start = groupOf(day.date);
        group.add(day);
        onDay(day);
        // Tested before the next day is looked at, so that days[i + 1] is not read beyond the
        // range. For Wednesday to the following Tuesday, onGroup runs after Sunday with 5 days and
        // after Tuesday with 2.
        const bool last = i + 1 == end;
        if (last ||
            daysSinceEpoch(groupOf(totals.days[i + 1].date)) != daysSinceEpoch(group.start)) {
            onGroup(group);
            // A fresh Sums brings `days` back to 0, so the next day opens a new group. The
            // callbacks get a reference to this one and must use it before they return.
            group = Sums{};
        }
    }
}

std::string partOf(const Sums& sums, int whole)
{
    // `whole` is the full length of the group, 7 or the month's days; a complete group gets no
    // note.
    return sums.days < whole ? printed("  (%d %s)", sums.days, sums.days == 1 ? "day" : "days")
                             : std::string();
}

std::string tableNotes(const UsageTotals& totals, const ReportDays& days)
{
    // Counted over the days shown only, while the records after today are a figure of the whole
    // totals and do not change with the range.
    int otherSlots = 0;
    for (std::size_t i = days.first; i < days.first + days.count; ++i)
        otherSlots += totals.days[i].otherSlots;
    std::string out;
    if (otherSlots > 0)
        out +=
            printed("Slots with a value other than 0 or 1, counted as no record: %d\n", otherSlots);
    if (totals.recordsAfterToday > 0)
        out += printed("Records dated after today, kept in the log but on no day: %zu\n",
                       totals.recordsAfterToday);
    return out;
}

std::string sumColumns(const Sums& sums)
{
    // The widths 8, 8 and 11 match the headings in table, so the sums stand under the columns of
    // the days.
    return printed("%8s%8s%11s", hoursAndMinutes(sums.usedSlots).c_str(),
                   hoursAndMinutes(sums.saverSlots).c_str(),
                   hoursAndMinutes(sums.unrecordedSlots).c_str());
}

std::string table(const UsageTotals& totals, const ReportDays& days, ReportPeriod by)
{
    std::string out;
    if (by == ReportPeriod::Day) {
        out = printed("%-16s%8s%8s%11s%7s%7s\n", "Day", "In use", "Saver", "No record", "First",
                      "Last");
    } else if (by == ReportPeriod::Week) {
        out = printed("%-22s%8s%8s%11s\n", "Week", "In use", "Saver", "No record");
    } else {
        out = printed("%-16s%8s%8s%11s\n", "Month", "In use", "Saver", "No record");
    }
    walk(
        totals, days, by,
        [&](const DayTotals& day) {
            // walk calls this for each day whatever the period; by week or month only the group
            // lines are wanted.
            if (by != ReportPeriod::Day)
                return;
            const std::string label =
                formatDateLabel(day.date) + " " + std::string(weekdayName(day.date));
            const bool used = day.firstUsedSlot >= 0;
            out += printed("%-16s%8s%8s%11s%7s%7s\n", label.c_str(),
                           hoursAndMinutes(day.usedSlots).c_str(),
                           hoursAndMinutes(day.saverSlots).c_str(),
                           hoursAndMinutes(day.unrecordedSlots()).c_str(),
                           used ? firstUse(day).c_str() : "-", used ? lastUse(day).c_str() : "-");
        },
        [&](const Sums& group) {
            if (by == ReportPeriod::Month) {
                out += printed("%-16s", isoMonth(group.start).c_str()) + sumColumns(group) +
                       partOf(group, daysInMonth(group.start)) + "\n";
                return;
            }
            // The week is labelled with its full span, Monday to Sunday, even when only some of
            // its days were summed.
            const LocalDateTime sunday = addDays(group.start, 6);
            const std::string span = printed("%02d/%02d-%02d/%02d", group.start.month,
                                             group.start.day, sunday.month, sunday.day);
            // "2025-W01 12/30-01/05" is 20 characters in a column of 22. Below daily lines the
            // label is "Week 12/30-01/05", 16 characters, which just fills the 16 of the day
            // column.
            const std::string label =
                by == ReportPeriod::Week ? isoWeek(group.start) + " " + span : "Week " + span;
            out += printed(by == ReportPeriod::Week ? "%-22s" : "%-16s", label.c_str()) +
                   sumColumns(group) + partOf(group, 7) + "\n";
        });
    return out + tableNotes(totals, days);
}

std::string csv(const UsageTotals& totals, const ReportDays& days, ReportPeriod by)
{
    // Each row below has these ten fields in this order. In a group row weekday, first_use and
    // last_use stay empty but keep their commas.
    std::string out =
        "kind,date,weekday,days,used_minutes,saver_minutes,unrecorded_minutes,other_minutes,"
        "first_use,last_use\n";
    walk(
        totals, days, by,
        [&](const DayTotals& day) {
            if (by != ReportPeriod::Day)
                return;
            out +=
                printed("day,%s,%s,1,%d,%d,%d,%d,%s,%s\n", isoDate(day.date).c_str(),
                        std::string(weekdayName(day.date)).c_str(), day.usedSlots * kSlotMinutes,
                        day.saverSlots * kSlotMinutes, day.unrecordedSlots() * kSlotMinutes,
                        day.otherSlots * kSlotMinutes, firstUse(day).c_str(), lastUse(day).c_str());
        },
        [&](const Sums& group) {
            // In the daily report these rows stand among the day rows and sum the same minutes, so
            // a reader who totals a column has to pick one kind. The date is the group's calendar
            // start, which may precede the first day shown.
            out +=
                printed("%s,%s,,%d,%d,%d,%d,%d,,\n", by == ReportPeriod::Month ? "month" : "week",
                        isoDate(group.start).c_str(), group.days, group.usedSlots * kSlotMinutes,
                        group.saverSlots * kSlotMinutes, group.unrecordedSlots * kSlotMinutes,
                        group.otherSlots * kSlotMinutes);
        });
    return out;
}

std::string quotedOrNull(const std::string& text)
{
    // Nothing is escaped, which suits the "hh:mm" texts it is given; other text with quotes or
    // backslashes would need escaping.
    return text.empty() ? std::string("null") : "\"" + text + "\"";
}

std::string json(const UsageTotals& totals, const ReportDays& days, ReportPeriod by)
{
    std::string dayLines;
    std::string groupLines;
    walk(
        totals, days, by,
        [&](const DayTotals& day) {
            if (by != ReportPeriod::Day)
                return;
            // The separator goes before each entry, with no comma before the first, so no comma
            // trails the last one, which JSON forbids.
            dayLines += dayLines.empty() ? "\n" : ",\n";
            dayLines +=
                printed("    {\"date\": \"%s\", \"weekday\": \"%s\", \"used_minutes\": %d, "
                        "\"saver_minutes\": %d, \"unrecorded_minutes\": %d, \"other_minutes\": %d, "
                        "\"first_use\": %s, \"last_use\": %s}",
                        isoDate(day.date).c_str(), std::string(weekdayName(day.date)).c_str(),
                        day.usedSlots * kSlotMinutes, day.saverSlots * kSlotMinutes,
                        day.unrecordedSlots() * kSlotMinutes, day.otherSlots * kSlotMinutes,
                        quotedOrNull(firstUse(day)).c_str(), quotedOrNull(lastUse(day)).c_str());
        },
        [&](const Sums& group) {
            groupLines += groupLines.empty() ? "\n" : ",\n";
            const std::string key =
                by == ReportPeriod::Month
                    ? printed("\"month\": \"%s\"", isoMonth(group.start).c_str())
                    : printed("\"monday\": \"%s\", \"iso_week\": \"%s\"",
                              isoDate(group.start).c_str(), isoWeek(group.start).c_str());
            groupLines +=
                printed("    {%s, \"days\": %d, \"used_minutes\": %d, \"saver_minutes\": %d, "
                        "\"unrecorded_minutes\": %d, \"other_minutes\": %d}",
                        key.c_str(), group.days, group.usedSlots * kSlotMinutes,
                        group.saverSlots * kSlotMinutes, group.unrecordedSlots * kSlotMinutes,
                        group.otherSlots * kSlotMinutes);
        });
    std::string out = "{\n";
    // "days" appears only in the daily report, beside "weeks"; the other periods have just their
    // own array. With no entries an array is still written, as an empty one.
    if (by == ReportPeriod::Day)
        out += "  \"days\": [" + dayLines + "\n  ],\n";
    out += std::string("  \"") + (by == ReportPeriod::Month ? "months" : "weeks") + "\": [" +
           groupLines + "\n  ],\n";
    return out + "  \"records_after_today\": " + std::to_string(totals.recordsAfterToday) + "\n}\n";
}

// `digits` is the most that is allowed, not the exact number: "7" and "07" both pass for 2. The
// limit also keeps `value` from overflowing with the 2 and 4 used here. On failure `value` may
// hold the digits read so far, so it counts only when the result is true.
bool parseNumber(const std::string& text, std::size_t digits, int& value)
{
    if (text.empty() || text.size() > digits)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool parseDays(const std::string& text, int& days)
{
    // Parsed into a local so that `days` changes only on success. "0", "92" and "007" (three
    // digits) are refused.
    int value = 0;
    if (!parseNumber(text, 2, value) || value < 1 || value > kChartDays)
        return false;
    days = value;
    return true;
}

// parseReportArguments takes a name it does not test for as one of the two dates, so a new option
// here needs its own branch there.
const std::vector<ToolOption> kReportOptions = {
    {"format", true}, {"days", true}, {"from", true}, {"to", true}, {"by", true}};

}  // namespace

std::optional<LocalDateTime> parseReportDate(const std::string& text)
{
    // The size is tested first, which makes the indexing valid. The second separator must equal
    // the first, so "2024-02/03" is refused.
    if (text.size() != 10 || (text[4] != '-' && text[4] != '/') || text[7] != text[4])
        return std::nullopt;
    LocalDateTime date;
    if (!parseNumber(text.substr(0, 4), 4, date.year) ||
        !parseNumber(text.substr(5, 2), 2, date.month) ||
        !parseNumber(text.substr(8, 2), 2, date.day) || text.substr(0, 4).size() != 4 ||
        date.month < 1 || date.month > 12 || date.day < 1)
        return std::nullopt;
    // A day past the month's end comes back as a day of the next month.
    const LocalDateTime same = addDays(date, 0);
    // "2023-02-29" comes back from addDays as March 1, which differs from what was typed, so the
    // date does not exist.
    if (same.month != date.month || same.day != date.day)
        return std::nullopt;
    return date;
}

std::string reportHelpText()
{
    return "Usage: kuvra-report [OPTION]... [DIR]\n"
           "Prints how long the PC was in use on each of the chart's 91 days, from the activity\n"
           "log Kuvra.log in DIR. Without DIR it reads the folder Kuvra itself keeps its files\n"
           "in (the portable folder beside the program, else the per-user data folder) and says\n"
           "on standard error which. It reads the log as a refresh would, and writes nothing.\n"
           "\n"
           "  --format FORMAT  table (the default), csv or json\n"
           "  --by PERIOD      a line for each day (the default; each week's sums follow its\n"
           "                   days), week (ISO 8601 weeks, Monday to Sunday) or month\n"
           "  --days N         the last N days (1 to 91; all 91 by default), ending with --to\n"
           "  --from DATE      the first day reported, yyyy-mm-dd or yyyy/mm/dd\n"
           "  --to DATE        the last day reported (today by default)\n"
           "  -h, --help       show this text and end\n"
           "  --version        show the version and end\n"
           "  --               end of the options: what follows is DIR\n"
           "\n"
           "Options take their value as --days 7 or --days=7. Days run from 00:00 to 24:00 in\n"
           "slots of five minutes; \"First\" is the start of the first slot in use, \"Last\" the\n"
           "end of the last one. Weeks and months that the days reported do not cover whole say\n"
           "how many of their days they sum. Exit status: 0 when the report is printed, 1 when\n"
           "the log cannot be read, 2 for a command line it cannot take.\n";
}

// Each refusal sets `error` and returns a default request, dropping what was read up to then, so
// the caller must look at `error` before using the result.
ReportRequest parseReportArguments(const std::vector<std::string>& arguments, std::string& error)
{
    ToolArguments read;
    if (!readToolArguments(arguments, kReportOptions, read, error))
        return {};
    ReportRequest request;
    request.help = read.help;
    request.version = read.version;
    for (const auto& [name, value] : read.options) {
        if (name == "format") {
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
        } else if (name == "by") {
            if (value == "day") {
                request.by = ReportPeriod::Day;
            } else if (value == "week") {
                request.by = ReportPeriod::Week;
            } else if (value == "month") {
                request.by = ReportPeriod::Month;
            } else {
                error = "--by takes day, week or month";
                return {};
            }
        } else if (name == "days") {
            if (!parseDays(value, request.days)) {
                error = "--days takes a number of days from 1 to 91";
                return {};
            }
        } else {
            // Only "from" and "to" are left at this point. Whether the log holds the date is for
            // reportDays to find out, as the totals are needed for that.
            const std::optional<LocalDateTime> date = parseReportDate(value);
            if (!date) {
                error =
                    "--" + name + " takes a date as yyyy-mm-dd or yyyy/mm/dd, not '" + value + "'";
                return {};
            }
            (name == "from" ? request.from : request.to) = date;
        }
    }
    // Any two of the three fix the range; a third could contradict them. `days` above 0 means the
    // option was given, as parseDays refuses 0.
    if (request.days > 0 && request.from && request.to) {
        error = "--days with both --from and --to: give two of them at most";
        return {};
    }
    if (read.operands.size() > 1) {
        error = "one folder at most";
        return {};
    }
    if (!read.operands.empty())
        request.folder = read.operands[0];
    return request;
}

// Works on day numbers since the epoch and turns them into indexes by subtracting the first day's
// number. This relies on totals.days holding consecutive dates, oldest first, with none left out.
std::optional<ReportDays> reportDays(const ReportRequest& request, const UsageTotals& totals,
                                     std::string& error)
{
    error.clear();
    if (totals.days.empty()) {
        error = "no days to report";
        return std::nullopt;
    }
    const std::int64_t firstDay = daysSinceEpoch(totals.days.front().date);
    const std::int64_t lastDay = daysSinceEpoch(totals.days.back().date);
    // Fills `error` and returns nullopt, so a caller can refuse and leave in one statement.
    const auto outside = [&](const char* option, const LocalDateTime& date) {
        error = std::string(option) + " " + isoDate(date) + " is not among the report's days, " +
                isoDate(totals.days.front().date) + " to " + isoDate(totals.days.back().date) +
                " (the log keeps 91 days)";
        return std::nullopt;
    };
    // Without any option the range is all the days; each option then moves one end of it.
    std::int64_t from = firstDay;
    std::int64_t to = lastDay;
    if (request.to) {
        to = daysSinceEpoch(*request.to);
        if (to < firstDay || to > lastDay)
            return outside("--to", *request.to);
    }
    if (request.from) {
        from = daysSinceEpoch(*request.from);
        if (from < firstDay || from > lastDay)
            return outside("--from", *request.from);
        // With --from the days count forward, cut at the last day: starting two days before it,
        // --days 7 gives 3 days.
        if (request.days > 0)
            to = std::min(lastDay, from + request.days - 1);
    } else if (request.days > 0) {
        // Without --from the days count back from `to`, cut at the first day: --days 7 alone runs
        // from the last day less 6 to the last day.
        from = std::max(firstDay, to - request.days + 1);
    }
    // Only --from and --to given together can cross, as the --days branches keep the ends in
    // order. Both ends were checked against the totals, so the indexes in the message are valid.
    if (from > to) {
        error = "--from " + isoDate(totals.days[static_cast<std::size_t>(from - firstDay)].date) +
                " is after --to " +
                isoDate(totals.days[static_cast<std::size_t>(to - firstDay)].date);
        return std::nullopt;
    }
    // Both ends are included, hence the + 1: equal ends make one day.
    return ReportDays{static_cast<std::size_t>(from - firstDay),
                      static_cast<std::size_t>(to - from + 1)};
}

UsageTotals loadUsageTotals(FileSystem& files, const std::string& logPath,
                            const LocalDateTime& today)
{
    // The map and the totals get the same `today`, so that both speak of the same days. An
    // exception from the loading passes to the caller.
    SlotMap map(today);
    loadSlotMap(files, logPath, map);
    return usageTotals(map, today);
}

std::string formatUsageReport(const UsageTotals& totals, ReportFormat format,
                              const ReportDays& days, ReportPeriod by)
{
    // Clamped on a copy, as walk trusts its range. A start beyond the end, or empty totals,
    // becomes an empty range, and the subtraction after it cannot go below zero: with 91 days,
    // first 88 and count 7 leave 3.
    ReportDays shown = days;
    if (shown.first >= totals.days.size())
        shown = ReportDays{0, 0};
    shown.count = std::min(shown.count, totals.days.size() - shown.first);
    switch (format) {
    case ReportFormat::Csv:
        return csv(totals, shown, by);
    case ReportFormat::Json:
        return json(totals, shown, by);
    case ReportFormat::Table:
        // Table leaves the switch for the return at the end, so the function returns a report for
        // any value of `format`.
        break;
    }
    return table(totals, shown, by);
}

std::string formatUsageReport(const UsageTotals& totals, ReportFormat format, int days)
{
    const std::size_t all = totals.days.size();
    // Below 1 or above the number of days means all of them. The test for below 1 comes before the
    // cast, which would turn a negative number into a huge one. With 91 days, 7 gives the range
    // from index 84.
    const std::size_t count =
        days < 1 || static_cast<std::size_t>(days) > all ? all : static_cast<std::size_t>(days);
    return formatUsageReport(totals, format, ReportDays{all - count, count});
}

}  // namespace kuvra

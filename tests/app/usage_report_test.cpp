// The day totals of a hand-made log whose figures are known, loaded from a real file by the
// refresh's rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/usage_report.h"
#include "chart/day_totals.h"
#include "support/temp_dir.h"

namespace kuvra {
namespace {

using test::TempDir;
using test::writeFile;

LocalDateTime date(int year, int month, int day)
{
    return LocalDateTime{year, month, day, 0, 0, 0};
}

// Records "yyyymmddhhmm" + state, CR LF, for every slot from `from` to `to` ("hhmm", both
// included) of the day "yyyymmdd".
std::string records(const std::string& day, int from, int to, char state)
{
    std::string out;
    for (int slot = from / 100 * 12 + from % 100 / 5; slot <= to / 100 * 12 + to % 100 / 5;
         ++slot) {
        char key[16];
        std::snprintf(key, sizeof key, "%02d%02d", slot / 12, slot % 12 * 5);
        out += day + key + state + "\r\n";
    }
    return out;
}

struct DayCase {
    const char* what;
    LocalDateTime day;
    int usedMinutes;
    int saverMinutes;
    int unrecordedMinutes;
    int otherSlots;
    const char* first;  // "" when no slot is in use
    const char* last;
};

std::string label(int slot)
{
    if (slot < 0)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", slot / 12, slot % 12 * 5);
    return text;
}

const DayTotals* findDay(const UsageTotals& totals, const LocalDateTime& day)
{
    for (const DayTotals& each : totals.days)
        if (daysSinceEpoch(each.date) == daysSinceEpoch(day))
            return &each;
    return nullptr;
}

void expectDays(const UsageTotals& totals, const std::vector<DayCase>& cases)
{
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DayTotals* day = findDay(totals, c.day);
        ASSERT_NE(day, nullptr);
        EXPECT_EQ(day->usedSlots * 5, c.usedMinutes);
        EXPECT_EQ(day->saverSlots * 5, c.saverMinutes);
        EXPECT_EQ(day->unrecordedSlots() * 5, c.unrecordedMinutes);
        EXPECT_EQ(day->otherSlots, c.otherSlots);
        EXPECT_EQ(label(day->firstUsedSlot), c.first);
        EXPECT_EQ(label(day->lastUsedSlot), c.last);
    }
}

UsageTotals loadFrom(const std::string& log, const LocalDateTime& today)
{
    TempDir dir;
    writeFile(dir.file("Kuvra.log"), log);
    return loadUsageTotals(nativeFileSystem(), dir.file("Kuvra.log"), today);
}

// Today is Friday 2026/11/20; the chart's days run from Saturday 2026/08/22.
TEST(DayTotals, FiguresOfAHandMadeLog)
{
    std::string log;
    log += "2026082112000\r\n";  // the day before the first day: no day holds it
    log += records("20260822", 2355, 2355, '0');
    // 2026/10/25, the clocks of central Europe went back an hour: 01:00 to 01:55 came twice, in
    // use the first time and with the screen saver on the second.
    log += records("20261025", 0, 355, '0') + records("20261025", 100, 155, '1');
    log += records("20261116", 0, 2355, '0');  // in use all day
    // 2026/11/17 has no record at all.
    log += records("20261118", 0, 2355, '1');  // the screen saver all day
    // Gaps: in use, the screen saver, in use, an hour without records, one more slot in use.
    log += records("20261119", 900, 1155, '0') + records("20261119", 1200, 1255, '1') +
           records("20261119", 1300, 1755, '0') + records("20261119", 1900, 1900, '0');
    log += records("20261120", 800, 825, '0');
    log += "202611200830\r\n";    // a key alone reads as the last digit of its minutes: "0"
    log += "2026112008352\r\n";   // another state: no cell in the chart
    log += "2026112008401 \r\n";  // a trailing blank is the value
    log += "2026112009001\r\n2026112009000\r\n";  // the later record wins
    // After today, a clock set back: kept by the refresh, counted by no day. A key repeated
    // counts once, and a value other than a state not at all.
    log += "2026112100000\r\n2026112100001\r\n2026112100051\r\n2026120112000\r\n";
    log += "2026112101002\r\n";
    log += "garbage line\r\n\r\n2026111912030\r\n";  // not slot keys of any day

    const UsageTotals totals = loadFrom(log, LocalDateTime{2026, 11, 20, 9, 3, 0});
    ASSERT_EQ(totals.days.size(), 91u);
    EXPECT_EQ(daysSinceEpoch(totals.days.front().date), daysSinceEpoch(date(2026, 8, 22)));
    EXPECT_EQ(daysSinceEpoch(totals.days.back().date), daysSinceEpoch(date(2026, 11, 20)));
    expectDays(totals,
               {
                   {"first day, its last slot", date(2026, 8, 22), 5, 0, 1435, 0, "23:55", "23:55"},
                   {"an hour twice", date(2026, 10, 25), 180, 60, 1200, 0, "00:00", "03:55"},
                   {"in use all day", date(2026, 11, 16), 1440, 0, 0, 0, "00:00", "23:55"},
                   {"no record", date(2026, 11, 17), 0, 0, 1440, 0, "", ""},
                   {"screen saver only", date(2026, 11, 18), 0, 1440, 0, 0, "", ""},
                   {"gaps", date(2026, 11, 19), 485, 60, 895, 0, "09:00", "19:00"},
                   {"today", date(2026, 11, 20), 40, 0, 1400, 2, "08:00", "09:00"},
                   {"a day between", date(2026, 9, 30), 0, 0, 1440, 0, "", ""},
               });
    EXPECT_EQ(totals.recordsAfterToday, 3u);
}

// 2026/03/29, the clocks of central Europe went forward: 02:00 to 02:55 never came, so those
// twelve slots stay without a record, and the day still has 288.
TEST(DayTotals, ADayWithoutItsThirdHour)
{
    const std::string log = records("20260329", 0, 155, '0') + records("20260329", 300, 555, '0');
    const UsageTotals totals = loadFrom(log, date(2026, 4, 10));
    expectDays(totals, {{"clock forward", date(2026, 3, 29), 300, 0, 1140, 0, "00:00", "05:55"}});
}

TEST(DayTotals, AMissingLogIsAnErrorAndNotAnEmptyReport)
{
    TempDir dir;
    try {
        loadUsageTotals(nativeFileSystem(), dir.file("Kuvra.log"), date(2026, 11, 20));
        FAIL() << "a missing log was read";
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileError::Kind::NotFound);
    }
}

// The week lines of the same log: Monday to Sunday, the sums of the days shown in each.
TEST(UsageReport, WeeksSumTheirDaysShown)
{
    std::string log = records("20261116", 0, 2355, '0') + records("20261118", 0, 2355, '1') +
                      records("20261119", 900, 1155, '0') + records("20261115", 1200, 1200, '0');
    const UsageTotals totals = loadFrom(log, date(2026, 11, 20));
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Csv, 6),
              "kind,date,weekday,days,used_minutes,saver_minutes,unrecorded_minutes,"
              "other_minutes,first_use,last_use\n"
              "day,2026-11-15,Sun,1,5,0,1435,0,12:00,12:05\n"
              "week,2026-11-09,,1,5,0,1435,0,,\n"
              "day,2026-11-16,Mon,1,1440,0,0,0,00:00,24:00\n"
              "day,2026-11-17,Tue,1,0,0,1440,0,,\n"
              "day,2026-11-18,Wed,1,0,1440,0,0,,\n"
              "day,2026-11-19,Thu,1,180,0,1260,0,09:00,12:00\n"
              "day,2026-11-20,Fri,1,0,0,1440,0,,\n"
              "week,2026-11-16,,5,1620,1440,4140,0,,\n");
}

}  // namespace
}  // namespace kuvra

namespace kuvra {
namespace {

// The keys that scripts rely on, and the notes of the table: values the chart does not show,
// and records dated after today.
TEST(UsageReport, JsonKeysAndTheTablesNotes)
{
    const std::string log = records("20261119", 1830, 1840, '0') + "2026111918451 \r\n" +
                            records("20261120", 100, 100, '1') + "2026112507000\r\n";
    const UsageTotals totals = loadFrom(log, date(2026, 11, 20));
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Json, 2),
              "{\n"
              "  \"days\": [\n"
              "    {\"date\": \"2026-11-19\", \"weekday\": \"Thu\", \"used_minutes\": 15, "
              "\"saver_minutes\": 0, \"unrecorded_minutes\": 1425, \"other_minutes\": 5, "
              "\"first_use\": \"18:30\", \"last_use\": \"18:45\"},\n"
              "    {\"date\": \"2026-11-20\", \"weekday\": \"Fri\", \"used_minutes\": 0, "
              "\"saver_minutes\": 5, \"unrecorded_minutes\": 1435, \"other_minutes\": 0, "
              "\"first_use\": null, \"last_use\": null}\n"
              "  ],\n"
              "  \"weeks\": [\n"
              "    {\"monday\": \"2026-11-16\", \"iso_week\": \"2026-W47\", \"days\": 2, "
              "\"used_minutes\": 15, "
              "\"saver_minutes\": 5, \"unrecorded_minutes\": 2860, \"other_minutes\": 5}\n"
              "  ],\n"
              "  \"records_after_today\": 1\n"
              "}\n");
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Table, 2),
              "Day               In use   Saver  No record  First   Last\n"
              "2026/11/19 Thu      0:15    0:00      23:45  18:30  18:45\n"
              "2026/11/20 Fri      0:00    0:05      23:55      -      -\n"
              "Week 11/16-11/22    0:15    0:05      47:40  (2 days)\n"
              "Slots with a value other than 0 or 1, counted as no record: 1\n"
              "Records dated after today, kept in the log but on no day: 1\n");
}

}  // namespace
}  // namespace kuvra

namespace kuvra {
namespace {

// A seeded log around the turn of the year, today Wednesday 2025/01/08: an hour in use on Monday
// 2024/12/02, an hour in use and one of screen saver on 2024/12/31, New Year's Day in use
// throughout, one slot on Monday 2025/01/06.
UsageTotals turnOfTheYear()
{
    return loadFrom(records("20241202", 900, 955, '0') + records("20241231", 1000, 1055, '0') +
                        records("20241231", 1100, 1155, '1') + records("20250101", 0, 2355, '0') +
                        records("20250106", 800, 800, '0'),
                    date(2025, 1, 8));
}

ReportDays daysOf(const UsageTotals& totals, const char* from, const char* to)
{
    ReportRequest request;
    request.from = parseReportDate(from);
    request.to = parseReportDate(to);
    std::string error;
    const std::optional<ReportDays> days = reportDays(request, totals, error);
    EXPECT_TRUE(days.has_value()) << error;
    return days.value_or(ReportDays{});
}

// ISO weeks: Monday to Sunday, the week of 2024/12/30 is the first of 2025 (its Thursday's year);
// a week or month the days reported cut says how many of its days it sums.
TEST(UsageReport, WeeklyAndMonthlyTotalsOfASeededLog)
{
    const UsageTotals totals = turnOfTheYear();
    const ReportDays december = daysOf(totals, "2024-12-01", "2025-01-08");
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Csv, december, ReportPeriod::Week),
              "kind,date,weekday,days,used_minutes,saver_minutes,unrecorded_minutes,"
              "other_minutes,first_use,last_use\n"
              "week,2024-11-25,,1,0,0,1440,0,,\n"
              "week,2024-12-02,,7,60,0,10020,0,,\n"
              "week,2024-12-09,,7,0,0,10080,0,,\n"
              "week,2024-12-16,,7,0,0,10080,0,,\n"
              "week,2024-12-23,,7,0,0,10080,0,,\n"
              "week,2024-12-30,,7,1500,60,8520,0,,\n"
              "week,2025-01-06,,3,5,0,4315,0,,\n");
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Csv, december, ReportPeriod::Month),
              "kind,date,weekday,days,used_minutes,saver_minutes,unrecorded_minutes,"
              "other_minutes,first_use,last_use\n"
              "month,2024-12-01,,31,120,60,44460,0,,\n"
              "month,2025-01-01,,8,1445,0,10075,0,,\n");
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Table, december, ReportPeriod::Month),
              "Month             In use   Saver  No record\n"
              "2024-12             2:00    1:00     741:00\n"
              "2025-01            24:05    0:00     167:55  (8 days)\n");
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Table,
                                daysOf(totals, "2024/12/28", "2025/01/08"), ReportPeriod::Week),
              "Week                    In use   Saver  No record\n"
              "2024-W52 12/23-12/29      0:00    0:00      48:00  (2 days)\n"
              "2025-W01 12/30-01/05     25:00    1:00     142:00\n"
              "2025-W02 01/06-01/12      0:05    0:00      71:55  (3 days)\n");
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Json,
                                daysOf(totals, "2025-01-06", "2025-01-08"), ReportPeriod::Month),
              "{\n"
              "  \"months\": [\n"
              "    {\"month\": \"2025-01\", \"days\": 3, \"used_minutes\": 5, "
              "\"saver_minutes\": 0, \"unrecorded_minutes\": 4315, \"other_minutes\": 0}\n"
              "  ],\n"
              "  \"records_after_today\": 0\n"
              "}\n");
    // By day, the days between the dates with their weeks; the last use ends its slot.
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Table,
                                daysOf(totals, "2024-12-31", "2025-01-01"), ReportPeriod::Day),
              "Day               In use   Saver  No record  First   Last\n"
              "2024/12/31 Tue      1:00    1:00      22:00  10:00  11:00\n"
              "2025/01/01 Wed     24:00    0:00       0:00  00:00  24:00\n"
              "Week 12/30-01/05   25:00    1:00      22:00  (2 days)\n");
}

struct RangeCase {
    const char* what;
    const char* from;  // "" for none
    const char* to;
    int days;
    std::size_t first;  // the index among the 91 days (0: 2024/10/10, 90: today)
    std::size_t count;
    const char* error;  // "" when the range is taken
};

TEST(UsageReport, TheDaysThatTheDatesAndDaysPick)
{
    const UsageTotals totals = turnOfTheYear();
    const std::vector<RangeCase> cases = {
        {"all 91", "", "", 0, 0, 91, ""},
        {"the last week", "", "", 7, 84, 7, ""},
        {"days before --to", "", "2025-01-01", 3, 81, 3, ""},
        {"days from --from, cut at today", "2025-01-06", "", 10, 88, 3, ""},
        {"from --from to today", "2024-12-31", "", 0, 82, 9, ""},
        {"up to --to from the first day", "", "2024-10-11", 0, 0, 2, ""},
        {"more days than there are before --to", "", "2024-10-11", 30, 0, 2, ""},
        {"one day", "2025-01-08", "2025-01-08", 0, 90, 1, ""},
        {"before the first day", "2024-10-09", "", 0, 0, 0,
         "--from 2024-10-09 is not among the report's days, 2024-10-10 to 2025-01-08 (the log "
         "keeps 91 days)"},
        {"after today", "", "2025-01-09", 0, 0, 0,
         "--to 2025-01-09 is not among the report's days, 2024-10-10 to 2025-01-08 (the log "
         "keeps 91 days)"},
        {"the wrong way round", "2025-01-02", "2025-01-01", 0, 0, 0,
         "--from 2025-01-02 is after --to 2025-01-01"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRequest request;
        if (*c.from)
            request.from = parseReportDate(c.from);
        if (*c.to)
            request.to = parseReportDate(c.to);
        request.days = c.days;
        std::string error;
        const std::optional<ReportDays> days = reportDays(request, totals, error);
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(days.has_value(), *c.error == '\0');
        if (days) {
            EXPECT_EQ(days->first, c.first);
            EXPECT_EQ(days->count, c.count);
        }
    }
}

struct ArgumentsCase {
    std::vector<std::string> arguments;
    const char* error;  // "" when taken
    const char* folder;
    ReportFormat format;
    ReportPeriod by;
    int days;
    const char* from;  // "yyyymmdd", "" for none
};

std::string keyOrNone(const std::optional<LocalDateTime>& date)
{
    return date ? formatDateKey(*date) : std::string();
}

TEST(UsageReport, CommandLinesAsTheCommandsBesideItReadThem)
{
    using F = ReportFormat;
    using P = ReportPeriod;
    const std::vector<ArgumentsCase> cases = {
        {{}, "", "", F::Table, P::Day, 0, ""},
        {{"--days=2", "--format=csv"}, "", "", F::Csv, P::Day, 2, ""},
        {{"--days", "2", "--format", "json", "dir"}, "", "dir", F::Json, P::Day, 2, ""},
        {{"dir", "--by", "week"}, "", "dir", F::Table, P::Week, 0, ""},
        {{"--by=month", "--from=2024/12/01"}, "", "", F::Table, P::Month, 0, "20241201"},
        {{"--from", "2024-02-29"}, "", "", F::Table, P::Day, 0, "20240229"},
        {{"--", "--help"}, "", "--help", F::Table, P::Day, 0, ""},
        {{"-"}, "", "-", F::Table, P::Day, 0, ""},
        {{"--days", "3", "--from", "2024-12-01"}, "", "", F::Table, P::Day, 3, "20241201"},
        {{"--colour"}, "unknown option --colour", "", F::Table, P::Day, 0, ""},
        {{"-x"}, "unknown option -x", "", F::Table, P::Day, 0, ""},
        {{"--help=yes"}, "--help takes no value", "", F::Table, P::Day, 0, ""},
        {{"--days"}, "--days needs a value", "", F::Table, P::Day, 0, ""},
        {{"--days=0"}, "--days takes a number of days from 1 to 91", "", F::Table, P::Day, 0, ""},
        {{"--days="}, "--days takes a number of days from 1 to 91", "", F::Table, P::Day, 0, ""},
        {{"--format=xml"}, "--format takes table, csv or json", "", F::Table, P::Day, 0, ""},
        {{"--by", "year"}, "--by takes day, week or month", "", F::Table, P::Day, 0, ""},
        {{"--from", "2023-02-29"},
         "--from takes a date as yyyy-mm-dd or yyyy/mm/dd, not '2023-02-29'",
         "",
         F::Table,
         P::Day,
         0,
         ""},
        {{"--to=2024-12-1"},
         "--to takes a date as yyyy-mm-dd or yyyy/mm/dd, not '2024-12-1'",
         "",
         F::Table,
         P::Day,
         0,
         ""},
        {{"--to=2024-12/01"},
         "--to takes a date as yyyy-mm-dd or yyyy/mm/dd, not '2024-12/01'",
         "",
         F::Table,
         P::Day,
         0,
         ""},
        {{"--days=3", "--from=2024-12-01", "--to=2024-12-05"},
         "--days with both --from and --to: give two of them at most",
         "",
         F::Table,
         P::Day,
         0,
         ""},
        {{"one", "two"}, "one folder at most", "", F::Table, P::Day, 0, ""},
    };
    for (const ArgumentsCase& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        std::string error;
        const ReportRequest request = parseReportArguments(c.arguments, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(request.folder, c.folder);
        EXPECT_EQ(request.format, c.format);
        EXPECT_EQ(request.by, c.by);
        EXPECT_EQ(request.days, c.days);
        EXPECT_EQ(keyOrNone(request.from), c.from);
    }
    std::string error;
    EXPECT_TRUE(parseReportArguments({"-h"}, error).help);
    EXPECT_TRUE(parseReportArguments({"dir", "--version"}, error).version);
    EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace kuvra

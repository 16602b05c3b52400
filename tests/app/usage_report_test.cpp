// The day totals of a hand-made log whose figures are known, loaded from a real file by the
// refresh's rules.
#include <gtest/gtest.h>

#include <cstdio>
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
              "day,2026-11-15,Sun,1,5,0,1435,0,12:00,12:00\n"
              "week,2026-11-09,,1,5,0,1435,0,,\n"
              "day,2026-11-16,Mon,1,1440,0,0,0,00:00,23:55\n"
              "day,2026-11-17,Tue,1,0,0,1440,0,,\n"
              "day,2026-11-18,Wed,1,0,1440,0,0,,\n"
              "day,2026-11-19,Thu,1,180,0,1260,0,09:00,11:55\n"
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
              "\"first_use\": \"18:30\", \"last_use\": \"18:40\"},\n"
              "    {\"date\": \"2026-11-20\", \"weekday\": \"Fri\", \"used_minutes\": 0, "
              "\"saver_minutes\": 5, \"unrecorded_minutes\": 1435, \"other_minutes\": 0, "
              "\"first_use\": null, \"last_use\": null}\n"
              "  ],\n"
              "  \"weeks\": [\n"
              "    {\"monday\": \"2026-11-16\", \"days\": 2, \"used_minutes\": 15, "
              "\"saver_minutes\": 5, \"unrecorded_minutes\": 2860, \"other_minutes\": 5}\n"
              "  ],\n"
              "  \"records_after_today\": 1\n"
              "}\n");
    EXPECT_EQ(formatUsageReport(totals, ReportFormat::Table, 2),
              "Day               In use   Saver  No record  First   Last\n"
              "2026/11/19 Thu      0:15    0:00      23:45  18:30  18:40\n"
              "2026/11/20 Fri      0:00    0:05      23:55      -      -\n"
              "Week 11/16-11/22    0:15    0:05      47:40  (2 days)\n"
              "Slots with a value other than 0 or 1, counted as no record: 1\n"
              "Records dated after today, kept in the log but on no day: 1\n");
}

}  // namespace
}  // namespace kuvra

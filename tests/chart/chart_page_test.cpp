/*
 * Checks the page and the swap text that writeChartPage makes from a slot map. Log text goes
 * through loadSlotMap into a map, the writer fills two in-memory files, and the page is split into
 * lines, from which dayRow cuts the row of one day. The parameterised cases look at single labels
 * and cells, the plain tests at whole pages, the order of the swap records, an early stop and the
 * calendar. The figures rest on 91 days of 288 five-minute slots, with the last day being today.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/chart_page.h"
#include "chart/log_loading.h"
#include "chart/slot_map.h"
#include "support/faulty_file_system.h"
#include "support/page_lines.h"

namespace kuvra {
namespace {

using test::pageLines;
using test::StringInputFile;
using test::StringOutputFile;

// The time of day does not cut the row short: the Midnight case draws 23:55 of this day, though
// that is later than 14:37.
const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};  // a Saturday; the first day is Sun 2023/11/05

struct Written {
    std::vector<std::string> page;
    std::string swap;
    bool allEnded = false;
    int yields = 0;
};

// The callback counts its calls and returns true each time, so the writer runs to its end. A false
// result from it fails the test here, but the pages are still handed back.
Written writeFromLog(const std::string& log, const LocalDateTime& today = kToday)
{
    SlotMap map(today);
    StringInputFile in(log, 1 << 20);
    loadSlotMap(in, map);
    StringOutputFile page;
    StringOutputFile swap;
    Written written;
    EXPECT_TRUE(writeChartPage(map, today, page, swap, [&written] {
        ++written.yields;
        return true;
    }));
    written.page = pageLines(page.text, &written.allEnded);
    written.swap = swap.text;
    return written;
}

// The lines of the day row `dayIndex` (0 = the first day): row start .. row end.
std::vector<std::string> dayRow(const std::vector<std::string>& page, int dayIndex)
{
    std::vector<std::string> row;
    // Starts at -1, so that the lines before the first row start belong to no row. An index beyond
    // the last row gives an empty result.
    int seen = -1;
    for (const std::string& line : page) {
        if (line == test::kRowStart)
            ++seen;
        if (seen == dayIndex)
            row.push_back(line);
        // Without this stop the last row would also collect the end of the page, as no further row
        // start follows it.
        if (seen == dayIndex && line == test::kRowEnd)
            break;
    }
    return row;
}

TEST(ChartPage, EmptyMapGivesNinetyOneRowsOfEmptyCells)
{
    const Written w = writeFromLog("");
    EXPECT_TRUE(w.allEnded);
    // One page head, 91 rows and one page end. A row is its start, its label, 288 cells and its
    // end, 291 lines: 1 + 91 * 291 + 1 = 26483.
    ASSERT_EQ(w.page.size(), 26483u);
    EXPECT_EQ(w.page.front(), test::kPageHead);
    EXPECT_EQ(w.page.back(), test::kPageEnd);
    EXPECT_EQ(std::count(w.page.begin(), w.page.end(), test::kRowStart), 91);
    EXPECT_EQ(std::count(w.page.begin(), w.page.end(), test::kRowEnd), 91);
    EXPECT_EQ(std::count(w.page.begin(), w.page.end(), test::kEmptyCell), 91 * 288);
    EXPECT_EQ(w.swap, "");
    // One yield for each slot, empty ones included, so the number of calls does not depend on the
    // log.
    EXPECT_EQ(w.yields, 91 * 288);
}

struct LabelCase {
    int dayIndex;
    const char* label;
    bool weekend;
};

class DayLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(DayLabel, WeekendsGreyWeekdaysDark)
{
    const Written w = writeFromLog("");
    const std::vector<std::string> row = dayRow(w.page, GetParam().dayIndex);
    ASSERT_EQ(row.size(), 291u);
    EXPECT_EQ(row[1], test::labelCell(GetParam().label, GetParam().weekend));
    EXPECT_EQ(row[1].find("</font>"), 61u + 10u);  // a 61-character opening text, then the label
}

// The indexes sit on both sides of a change: Sunday to Monday (0, 1), Friday to Saturday (5, 6 and
// 89, 90), and the first days of a month and of a year (26, 57).
INSTANTIATE_TEST_SUITE_P(
    Days, DayLabel,
    ::testing::Values(LabelCase{0, "2023/11/05", true}, LabelCase{1, "2023/11/06", false},
                      LabelCase{5, "2023/11/10", false}, LabelCase{6, "2023/11/11", true},
                      LabelCase{26, "2023/12/01", false}, LabelCase{57, "2024/01/01", false},
                      LabelCase{89, "2024/02/02", false}, LabelCase{90, "2024/02/03", true}));

struct CellCase {
    const char* name;
    std::string log;
    std::vector<std::string> cells;  // the row's slot lines that are not empty cells
    int slotCells;                   // lines between the label and the row end
    std::string swap;
};

class SlotCells : public ::testing::TestWithParam<CellCase> {};

// All cases write into today's row (2024/02/03).
TEST_P(SlotCells, ValueChoosesTheCellAndTheSwapLine)
{
    const Written w = writeFromLog(GetParam().log);
    const std::vector<std::string> row = dayRow(w.page, 90);
    ASSERT_GE(row.size(), 3u);
    // The three other lines are the row start, the label and the row end. The count proves that a
    // dropped record still leaves a cell, so later slots do not shift to the left.
    EXPECT_EQ(static_cast<int>(row.size()) - 3, GetParam().slotCells);
    std::vector<std::string> images;
    // Index 2 is the slot 00:00; the condition leaves out the row end.
    for (std::size_t i = 2; i + 1 < row.size(); ++i)
        if (row[i] != test::kEmptyCell)
            images.push_back(row[i]);
    EXPECT_EQ(images, GetParam().cells);
    EXPECT_EQ(w.swap, GetParam().swap);
}

// A record is twelve digits of time, then the value. In "202402030910" the final 0 serves twice,
// as the last digit of 09:10 and as the state, so the swap gets "2024020309100"; "202402030915"
// yields 5, which is no state. In AfterTodayKeptUncharted the later 0 wins at 00:00, a later bad
// value removes 00:15, and 00:07 and February 30 are no slots; what remains is sorted by time
// behind today's record. The names become test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Values, SlotCells,
    ::testing::Values(
        CellCase{"StateZero",
                 "2024020309350\r\n",
                 {"<td><img src=0.gif width=2 height=12 alt=09:35></td>"},
                 288,
                 "2024020309350\r\n"},
        CellCase{"StateOne",
                 "2024020309351\r\n",
                 {"<td><img src=1.gif width=2 height=12 alt=09:35></td>"},
                 288,
                 "2024020309351\r\n"},
        CellCase{"Midnight",
                 "2024020300001\r\n2024020323550",
                 {"<td><img src=1.gif width=2 height=12 alt=00:00></td>",
                  "<td><img src=0.gif width=2 height=12 alt=23:55></td>"},
                 288,
                 "2024020300001\r\n2024020323550\r\n"},
        CellCase{"LaterRecordWins",
                 "2024020309350\r\n2024020309351\r\n",
                 {"<td><img src=1.gif width=2 height=12 alt=09:35></td>"},
                 288,
                 "2024020309351\r\n"},
        // A value that is no state is drawn as an empty cell in its place and leaves the log.
        CellCase{"OtherValueIsAnEmptyCell", "2024020309352\r\n", {}, 288, ""},
        CellCase{"TrailingBlankIsAnEmptyCell", "2024020309351 \r\n", {}, 288, ""},
        // A negative flag still ends in a digit: "-1" reads as state "1".
        CellCase{"NegativeFlagReadsItsLastDigit",
                 "202402030935-1\r\n",
                 {"<td><img src=1.gif width=2 height=12 alt=09:35></td>"},
                 288,
                 "2024020309351\r\n"},
        CellCase{"LaterBadRecordHidesAGoodOne", "2024020309351\r\n2024020309357\r\n", {}, 288, ""},
        CellCase{"TwelveCharactersEndingInZero",
                 "202402030910\r\n",
                 {"<td><img src=0.gif width=2 height=12 alt=09:10></td>"},
                 288,
                 "2024020309100\r\n"},
        CellCase{"TwelveCharactersEndingInFive", "202402030915\r\n", {}, 288, ""},
        CellCase{"NotASlotTime", "2024020309361\r\n2024020309311\r\n", {}, 288, ""},
        CellCase{"OlderThanTheDays", "2023110423551\r\n", {}, 288, ""},
        // A clock set back: not charted, but kept after the days' records, by their rules.
        CellCase{"AfterTodayKeptUncharted",
                 "2024020400051\r\n2024020309351\r\n2031123123550\r\n2024020400001\r\n"
                 "2024020400000\r\n2024020400102\r\n2024020400150\r\n2024020400151 \r\n"
                 "202402040020\r\n202402040025\r\n2024023000001\r\n2024020400071\r\n",
                 {"<td><img src=1.gif width=2 height=12 alt=09:35></td>"},
                 288,
                 "2024020309351\r\n2024020400000\r\n2024020400051\r\n2024020400200\r\n"
                 "2031123123550\r\n"},
        // A lone LF ends a line as CR LF does (a log converted with dos2unix), and so does a
        // lone CR.
        CellCase{"LfEndedLinesAreRecords",
                 "2024020309351\n2024020309400\n",
                 {"<td><img src=1.gif width=2 height=12 alt=09:35></td>",
                  "<td><img src=0.gif width=2 height=12 alt=09:40></td>"},
                 288,
                 "2024020309351\r\n2024020309400\r\n"},
        CellCase{"MixedLineEnds",
                 "2024020309351\r2024020309400\n2024020309450\r\n\n2024020309501",
                 {"<td><img src=1.gif width=2 height=12 alt=09:35></td>",
                  "<td><img src=0.gif width=2 height=12 alt=09:40></td>",
                  "<td><img src=0.gif width=2 height=12 alt=09:45></td>",
                  "<td><img src=1.gif width=2 height=12 alt=09:50></td>"},
                 288,
                 "2024020309351\r\n2024020309400\r\n2024020309450\r\n2024020309501\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ChartPage, SwapFollowsThePageOrderAndKeepsEveryDayShown)
{
    const Written w = writeFromLog("2024020310001\r\n2023110500000\r\n2024020309551\r\n202312011230"
                                   "1\r\n2023110423550\r\n2024010100050\r\n");
    // The log is out of order, the swap runs from the oldest slot to the newest. The record of
    // 2023/11/04 is missing because it lies one day before the first day shown.
    EXPECT_EQ(
        w.swap,
        "2023110500000\r\n2023120112301\r\n2024010100050\r\n2024020309551\r\n2024020310001\r\n");
    EXPECT_EQ(w.page.size(), 26483u);
    EXPECT_EQ(dayRow(w.page, 0)[2], "<td><img src=0.gif width=2 height=12 alt=00:00></td>");
}

TEST(ChartPage, StoppingAtAYieldEndsTheWalk)
{
    SlotMap map(kToday);
    StringOutputFile page;
    StringOutputFile swap;
    int yields = 0;
    // The first 299 calls return true and the 300th false, which must end the walk at once: 300 =
    // 288 slots of the first day + 12 of the second.
    EXPECT_FALSE(writeChartPage(map, kToday, page, swap, [&yields] { return ++yields < 300; }));
    EXPECT_EQ(yields, 300);
    const auto lines = pageLines(page.text);
    // Page head; row start and label; 288 cells; row end; the next row's start and label; 12
    // cells. The twelfth cell is there, so a cell is written before its yield.
    EXPECT_EQ(lines.size(), 1u + 2u + 288u + 1u + 2u + 12u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), test::kPageEnd), 0);
}

TEST(ChartPage, YearBoundaryAndLeapDayRows)
{
    // Counting back 90 days from March 1 takes 29 days of February, 31 of January and 30 of
    // December, which gives December 2. Without the leap day, row 0 would be December 1.
    const Written w = writeFromLog("", {2024, 3, 1, 0, 0, 0});
    EXPECT_EQ(dayRow(w.page, 0)[1], test::labelCell("2023/12/02", true));
    EXPECT_EQ(dayRow(w.page, 89)[1], test::labelCell("2024/02/29", false));
    EXPECT_EQ(dayRow(w.page, 90)[1], test::labelCell("2024/03/01", false));
}

}  // namespace
}  // namespace kuvra

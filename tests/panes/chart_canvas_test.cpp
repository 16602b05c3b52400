// The chart pane's page made from the chart's own data: the slots the page writer wrote to the
// swap file beside the page, read back by the chart's loading, and their day totals.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>

#include <random>
#include <string>
#include <vector>

#include "app/app_files.h"
#include "chart/chart_page.h"
#include "chart/day_totals.h"
#include "chart/log_loading.h"
#include "chart/page_lines.h"
#include "chart/slot_map.h"
#include "panes/host/chart_canvas.h"
#include "panes/protocol/pane_address.h"
#include "support/faulty_file_system.h"
#include "support/page_lines.h"

namespace kuvra {
namespace {

namespace lines = page_lines;

// The helper reads the slots from the file that the refresh writes beside the page.
static_assert(std::string_view(kChartSlotsFileName) == kSwapFileName);

const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};  // a Saturday
const std::string kScript = "/*the script*/";

struct Written {
    std::string page;
    std::string swap;
};

Written written(const SlotMap& map, const LocalDateTime& today = kToday)
{
    test::StringOutputFile page;
    test::StringOutputFile swap;
    EXPECT_TRUE(writeChartPage(map, today, page, swap, [] { return true; }));
    return {page.text, swap.text};
}

// The slots as the helper reads them: the swap file through the chart's own loading, for the
// refresh's day.
SlotMap slotsOfSwap(const std::string& swap, const LocalDateTime& today = kToday)
{
    SlotMap slots(today);
    test::StringInputFile input(swap, 4096);
    EXPECT_TRUE(loadSlotMap(input, slots));
    return slots;
}

struct Canvas {
    int width = 0;
    int height = 0;
    std::string cells;
    std::string day;  // the date of the cells' tips
    bool today = false;
};

std::vector<Canvas> canvases(const std::string& page)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^<td><canvas width=(\\d+) height=(\\d+) data-cells=\"([01-]*)\" data-day=\"([0-9/]*)\""
        "( data-today)?></canvas></td>\r$"));
    std::vector<Canvas> found;
    for (const QByteArray& text : QByteArray::fromStdString(page).split('\n')) {
        const auto match = pattern.match(QString::fromLatin1(text));
        if (match.hasMatch())
            found.push_back({match.captured(1).toInt(), match.captured(2).toInt(),
                             match.captured(3).toStdString(), match.captured(4).toStdString(),
                             match.hasCaptured(5)});
    }
    return found;
}

// The titles of the label cells of `page`, their character references decoded, oldest first.
std::vector<std::string> dayTips(const std::string& page)
{
    static const QRegularExpression title(QStringLiteral("<td title=\"([^\"]*)\"><font"));
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    std::vector<std::string> tips;
    for (auto days = title.globalMatch(QString::fromStdString(page)); days.hasNext();) {
        QString tip = days.next().captured(1);
        for (auto it = reference.globalMatch(tip); it.hasNext();) {
            const auto found = it.next();
            tip.replace(found.captured(0), QChar(found.captured(1).toInt()));
        }
        tips.push_back(tip.toStdString());
    }
    return tips;
}

std::string slotKey(const LocalDateTime& day, int slot)
{
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d", slot / 12, slot % 12 * 5);
    return formatDateKey(day) + time;
}

TEST(ChartCanvas, TheSwapFileGivesOneCanvasADayWithEveryCellOfThePageAsWritten)
{
    // Every kind of slot on every day: recorded "0" and "1", empty, and a value that is no
    // state, which the writer draws as an empty cell in its place; and records after today (a
    // clock set back), which the swap file keeps and the chart does not show.
    SlotMap map(kToday);
    std::mt19937 random(7);
    std::vector<std::string> expected;
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const LocalDateTime day = addDays(kToday, offset);
        std::string cells;
        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            const std::string key = slotKey(day, slot);
            switch (random() % 4) {
            case 0:
                map.store(key, "0");
                cells += '0';
                break;
            case 1:
                map.store(key, "1");
                cells += '1';
                break;
            case 2:
                map.store(key, "x");
                cells += '-';
                break;
            default:
                cells += '-';
                break;
            }
        }
        expected.push_back(cells);
    }
    map.store(slotKey(addDays(kToday, 1), 3), "0");
    map.store(slotKey(addDays(kToday, 40), 100), "1");
    const Written files = written(map);
    const std::string canvasPage = chartCanvasPage(slotsOfSwap(files.swap), kToday, kScript);

    const std::vector<Canvas> found = canvases(canvasPage);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kChartDays));
    for (std::size_t day = 0; day < found.size(); ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(found[day].cells, expected[day]);
        EXPECT_EQ(found[day].width, kSlotsPerDay * 2);
        EXPECT_EQ(found[day].height, 12);
    }

    // Each canvas holds its row's date, which the cells' tips begin with, as the written page
    // labels the row; only the last row, today's, is marked as today's.
    std::vector<std::string> labels;
    for (const std::string& text : test::pageLines(files.page)) {
        if (text.rfind(lines::kWeekdayLabelStart, 0) == 0 ||
            text.rfind(lines::kWeekendLabelStart, 0) == 0)
            labels.push_back(text.substr(lines::kWeekdayLabelStart.size(), 10));
    }
    ASSERT_EQ(labels.size(), found.size());
    for (std::size_t day = 0; day < found.size(); ++day) {
        EXPECT_EQ(found[day].day, labels[day]) << day;
        EXPECT_EQ(found[day].today, day + 1 == found.size()) << day;
    }

    // Apart from the slot cells and the dates' tips, the lines are the written page's, in their
    // order: the rows, the labels in their two styles, the anchor of today.
    std::vector<std::string> rest;
    for (const std::string& text : test::pageLines(files.page)) {
        if (text.rfind(lines::kImageCellStart, 0) != 0 &&
            text.rfind(lines::kEmptyCellStart, 0) != 0)
            rest.push_back(text);
    }
    std::vector<std::string> canvasRest;
    const std::size_t bodyStart = canvasPage.find(lines::kPageHead);
    const std::size_t scriptStart = canvasPage.rfind("<script>");
    static const QRegularExpression dayTip(QStringLiteral("^<td title=\"[^\"]*\">"));
    for (const std::string& text :
         test::pageLines(canvasPage.substr(bodyStart, scriptStart - bodyStart))) {
        if (text.rfind("<td><canvas", 0) != 0)
            canvasRest.push_back(
                QString::fromStdString(text).replace(dayTip, QStringLiteral("<td>")).toStdString());
    }
    EXPECT_EQ(canvasRest, rest);
    EXPECT_LT(canvasPage.size(), files.page.size() / 3);
}

TEST(ChartCanvas, TheScriptComesFirstAndDrawsAfterTodaysAnchor)
{
    const std::string page = chartCanvasPage(SlotMap(kToday), kToday, kScript);
    // Hidden before anything is laid out; drawn (and shown) by the call after today's anchor.
    EXPECT_EQ(page.rfind("<script>" + kScript + "</script>" + std::string(lines::kPageHead), 0),
              0u);
    EXPECT_LT(page.find("<a name=latest>"), page.rfind("<script>"));
    const std::string call = "<script>kuvraDrawChart(2,12,'.gif');</script>";
    EXPECT_EQ(page.substr(page.size() - call.size()), call);
    // An empty chart still has its 91 rows of empty cells.
    const std::vector<Canvas> found = canvases(page);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kChartDays));
    EXPECT_EQ(found.back().cells, std::string(kSlotsPerDay, '-'));

    // The script is the helper's resource, and defines what the page calls.
    const QByteArray script = chartCanvasScript();
    EXPECT_TRUE(script.contains("function kuvraDrawChart(width, height, suffix)"));
    EXPECT_TRUE(script.startsWith("//"));
}

TEST(ChartCanvas, EachDateTellsItsTimeInUseAndItsFirstAndLastUseFromTheDayTotals)
{
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> ranges;  // slots [from, to] recorded with the state
        char state;
        const char* tip;
    } cases[] = {
        {"nothing recorded", {}, '0', "使用なし"},
        {"the screen saver only", {{0, 287}}, '1', "使用なし"},
        // The last use ends with its slot.
        {"one slot", {{109, 109}}, '0', "使用 5分 (09:05〜09:10)"},
        {"an hour", {{12, 23}}, '0', "使用 1時間 (01:00〜02:00)"},
        {"with a gap", {{109, 149}, {200, 202}, {224, 224}}, '0', "使用 3時間45分 (09:05〜18:45)"},
        {"the last slot of the day", {{255, 287}}, '0', "使用 2時間45分 (21:15〜24:00)"},
        {"the whole day", {{0, 287}}, '0', "使用 24時間 (00:00〜24:00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlotMap map(kToday);
        const LocalDateTime oldest = addDays(kToday, -90);
        // A value the chart does not show is not use (where no range records the slot).
        map.store(slotKey(oldest, 287), "x");
        for (const auto& [from, to] : c.ranges)
            for (int slot = from; slot <= to; ++slot)
                map.store(slotKey(oldest, slot), std::string(1, c.state));
        const std::vector<std::string> tips =
            dayTips(chartCanvasPage(slotsOfSwap(written(map).swap), kToday, kScript));
        ASSERT_EQ(tips.size(), static_cast<std::size_t>(kChartDays));
        EXPECT_EQ(tips.front(), c.tip);
    }
}

TEST(ChartCanvas, EveryDatesTipIsThatOfItsDayTotals)
{
    // A seeded log over the chart's days: each date's tip says what chart/day_totals counts
    // for that day, as the summary of the chart does.
    SlotMap map(kToday);
    std::mt19937 random(11);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const LocalDateTime day = addDays(kToday, offset);
        const int from = static_cast<int>(random() % kSlotsPerDay);
        const int to = std::min(kSlotsPerDay - 1, from + static_cast<int>(random() % 120));
        for (int slot = from; slot <= to; ++slot)
            map.store(slotKey(day, slot), random() % 3 == 0 ? "1" : "0");
    }
    const UsageTotals totals = usageTotals(map, kToday);
    const std::vector<std::string> tips =
        dayTips(chartCanvasPage(slotsOfSwap(written(map).swap), kToday, kScript));
    ASSERT_EQ(tips.size(), totals.days.size());
    for (std::size_t i = 0; i < tips.size(); ++i) {
        const DayTotals& day = totals.days[i];
        SCOPED_TRACE(formatDateKey(day.date));
        EXPECT_EQ(tips[i], dayUseTip(day).toStdString());
        // The figures themselves: minutes of use, the first slot in use and the end of the last.
        if (day.usedSlots > 0) {
            const int minutes = day.usedSlots * 5;
            char first[16], last[16];
            std::snprintf(first, sizeof first, "%02d:%02d", day.firstUsedSlot / 12,
                          day.firstUsedSlot % 12 * 5);
            std::snprintf(last, sizeof last, "%02d:%02d", (day.lastUsedSlot + 1) / 12,
                          (day.lastUsedSlot + 1) % 12 * 5);
            std::string expected = "使用 ";
            if (minutes >= 60)
                expected += std::to_string(minutes / 60) + "時間";
            if (minutes % 60 != 0)
                expected += std::to_string(minutes % 60) + "分";
            expected += std::string(" (") + first + "〜" + last + ")";
            EXPECT_EQ(tips[i], expected);
        }
    }
}

TEST(ChartCanvas, TheDayComesFromADateKeyOnly)
{
    const struct {
        const char* key;
        std::optional<LocalDateTime> day;
    } cases[] = {
        {"20260302", LocalDateTime{2026, 3, 2}},
        {"20240229", LocalDateTime{2024, 2, 29}},
        {"20230229", std::nullopt},
        {"20261301", std::nullopt},
        {"20260100", std::nullopt},
        {"2026030", std::nullopt},
        {"202603021", std::nullopt},
        {"2026-3-2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto day = dayOfDateKey(QString::fromLatin1(c.key));
        ASSERT_EQ(day.has_value(), c.day.has_value());
        if (day) {
            EXPECT_EQ(formatDateKey(*day), formatDateKey(*c.day));
        }
    }
}

}  // namespace
}  // namespace kuvra

// The pane host's transformation of the chart page, fed with the page writer's own output.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>

#include <random>
#include <string>
#include <vector>

#include "chart/chart_page.h"
#include "chart/page_lines.h"
#include "chart/slot_map.h"
#include "panes/host/chart_slimming.h"
#include "support/faulty_file_system.h"
#include "support/page_lines.h"

namespace kuvra {
namespace {

namespace lines = page_lines;

// The one clock for the maps and pages in these tests, fixed so that keys made with addDays stay
// inside the chart's days and the expected output does not depend on the date of the run.
const LocalDateTime kToday{2024, 2, 3, 14, 37, 12};  // a Saturday

// The CR matters: a cell line counts as the writer's only when it ends in CR LF, as the bare LF
// case in the last test shows.
QByteArray line(const std::string& text)
{
    return QByteArray::fromStdString(text) + "\r\n";
}

// Both files are held in memory. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value; after a failed write the text so far is still returned.
QByteArray writtenPage(const SlotMap& map)
{
    test::StringOutputFile page;
    test::StringOutputFile swap;
    EXPECT_TRUE(writeChartPage(map, kToday, page, swap, [] { return true; }));
    return QByteArray::fromStdString(page.text);
}

// One canvas as read back from the slim page. `cells` has one character a cell: '0', '1', or '-'
// for empty. `tips` holds the labels joined by single spaces, so an empty cell shows as two spaces
// in a row: "0-1" goes with "00:00  00:10".
struct Canvas {
    int width = 0;
    int height = 0;
    std::string cells;
    std::string tips;
};

// Finds the canvases in page order. The pattern must match a whole line, so a canvas with another
// attribute order, another state character or something after it is not found and shows up as a
// wrong count.
std::vector<Canvas> canvases(const QByteArray& slim)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^<td><canvas width=(\\d+) height=(\\d+) data-cells=\"([01-]*)\" data-tips=\"([0-9: ]*)\">"
        "</canvas></td>\r$"));
    std::vector<Canvas> found;
    // Splitting at LF leaves the CR on the line, which is why the pattern ends in one.
    for (const QByteArray& text : slim.split('\n')) {
        const auto match = pattern.match(QString::fromLatin1(text));
        if (match.hasMatch())
            found.push_back({match.captured(1).toInt(), match.captured(2).toInt(),
                             match.captured(3).toStdString(), match.captured(4).toStdString()});
    }
    return found;
}

TEST(ChartSlimming, ARunOfTheWritersCellsBecomesOneCanvasListingThemInOrder)
{
    const QByteArray label = line(lines::labelCell("2024/02/03", true));
    const QByteArray page = line(std::string(lines::kPageHead)) +
                            line(std::string(lines::kRowStart)) + label +
                            line(lines::imageCell('0', "00:00")) + line(lines::emptyCell()) +
                            line(lines::imageCell('1', "00:10")) +
                            line(std::string(lines::kRowEnd)) + line(std::string(lines::kPageEnd));
    // Only the '0' cell counts as use, so the expected tip is 5 minutes with 00:00 as both first
    // and last use. The tip's text is written as numeric character references. The expected label
    // is built by dropping its leading "<td>" with mid(4) and putting the titled tag there.
    const QByteArray slim = slimChartPage(page);

    // The label cell keeps its font and text, and gets the day's tip: one slot in use.
    EXPECT_TRUE(slim.contains(line(std::string(lines::kRowStart)) +
                              "<td title=\"&#20351;&#29992; 5&#20998; (00:00&#12316;00:00)\">" +
                              label.mid(4)))
        << slim.left(600).toStdString();
    // Three cells of 2 pixels make the width 6.
    EXPECT_TRUE(slim.contains("<td><canvas width=6 height=12 data-cells=\"0-1\" "
                              "data-tips=\"00:00  00:10\"></canvas></td>\r\n" +
                              line(std::string(lines::kRowEnd))));
    EXPECT_FALSE(slim.contains("<img"));
    // Hidden before anything is laid out; drawn (and shown) by the script after today's anchor.
    EXPECT_TRUE(slim.startsWith("<script>document.documentElement.style.visibility='hidden'"));
    // The first script is the one that hides the page, so the last one is looked up here.
    EXPECT_LT(slim.indexOf("<a name=latest>"), slim.lastIndexOf("<script>"));
    EXPECT_TRUE(slim.endsWith("</script>"));
}

TEST(ChartSlimming, TheWritersPageBecomesOneCanvasADayWithEverySlotsStateAndLabel)
{
    // Every kind of slot on every day: recorded "0" and "1", empty, and a value that is no
    // state, which the writer draws as an empty cell in its place: every day's canvas has all
    // 288 cells, each at its slot's place.
    SlotMap map(kToday);
    // A fixed seed: the standard defines this generator's output, so a failure comes back with the
    // same map on the next run.
    std::mt19937 random(7);
    std::vector<std::string> expected;
    // Oldest day first, the order of the page's rows, so that expected[i] belongs to the i-th
    // canvas.
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const LocalDateTime day = addDays(kToday, offset);
        std::string cells;
        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            char key[13];
            // The key is the date followed by hour and minute, twelve slots to the hour: slot 109
            // gives 109 / 12 = 9 and 109 % 12 * 5 = 5, so "0905".
            std::snprintf(key, sizeof key, "%s%02d%02d", formatDateKey(day).c_str(), slot / 12,
                          slot % 12 * 5);
            // Whichever case is drawn, exactly one character is added, so a character's position
            // in `cells` is its slot number.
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
    const QByteArray page = writtenPage(map);
    const QByteArray slim = slimChartPage(page);

    const std::vector<Canvas> found = canvases(slim);
    // Must stop the test on failure, since the loop and found[0] below index by this count.
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kChartDays));
    for (std::size_t day = 0; day < found.size(); ++day) {
        SCOPED_TRACE(day);
        EXPECT_EQ(found[day].cells, expected[day]);
        EXPECT_EQ(found[day].width, kSlotsPerDay * 2);
        EXPECT_EQ(found[day].height, 12);
    }
    // The tips are the labels of the cells, in their order, empty for an empty cell.
    std::string firstTips;
    // Starts at the first row, the oldest day, to be compared with found[0].
    const QByteArray firstRow = page.mid(page.indexOf(lines::kRowStart.data()));
    std::vector<std::string> tips;
    for (const std::string& text : test::pageLines(firstRow.toStdString())) {
        if (text == lines::kRowEnd)
            break;
        // An empty cell adds an empty string to keep its place; the row start and the label cell
        // match neither branch and add nothing.
        if (text == lines::emptyCell())
            tips.emplace_back();
        else if (text.rfind(lines::kImageCellStart, 0) == 0)
            tips.push_back(text.substr(lines::kImageLabelAt, lines::kSlotLabelLength));
    }
    for (std::size_t i = 0; i < tips.size(); ++i)
        firstTips += (i ? " " : "") + tips[i];
    EXPECT_EQ(found[0].tips, firstTips);

    // Nothing but the slot cells changed: the other lines are the writer's, in their order.
    std::vector<std::string> rest;
    for (const std::string& text : test::pageLines(page.toStdString())) {
        if (text.rfind(lines::kImageCellStart, 0) != 0 &&
            text.rfind(lines::kEmptyCellStart, 0) != 0)
            rest.push_back(text);
    }
    std::vector<std::string> slimRest;
    const std::string slimText = slim.toStdString();
    const std::size_t bodyStart = slimText.find(lines::kPageHead);
    // The part from the page head up to the last script leaves out the hiding script in front and
    // the drawing script at the end, which the writer's page does not have.
    const std::size_t scriptStart = slimText.rfind("<script>");
    static const QRegularExpression dayTip(QStringLiteral("^<td title=\"[^\"]*\">"));
    for (const std::string& text :
         test::pageLines(slimText.substr(bodyStart, scriptStart - bodyStart))) {
        // Canvas lines are dropped as the slot cells were from `rest`, and the title is taken off
        // the label cells again, so what remains must equal the writer's lines.
        if (text.rfind("<td><canvas", 0) != 0)
            slimRest.push_back(
                QString::fromStdString(text).replace(dayTip, QStringLiteral("<td>")).toStdString());
    }
    EXPECT_EQ(slimRest, rest);
    EXPECT_LT(slim.size(), page.size() / 3);
}

// The title of the first label cell of `slim`, its character references decoded.
QString firstDayTip(const QByteArray& slim)
{
    static const QRegularExpression title(QStringLiteral("<td title=\"([^\"]*)\"><font"));
    const auto match = title.match(QString::fromLatin1(slim));
    // A text that equals none of the expected tips, so a missing title fails with a readable
    // message.
    if (!match.hasMatch())
        return QStringLiteral("(no tip)");
    QString tip = match.captured(1);
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    // The iterator holds its own copy of the string, so replacing in `tip` meanwhile does not
    // disturb it. A reference that occurs twice is replaced in both places the first time; the
    // second pass then finds nothing.
    for (auto it = reference.globalMatch(tip); it.hasNext();) {
        const auto found = it.next();
        tip.replace(found.captured(0), QChar(found.captured(1).toInt()));
    }
    return tip;
}

TEST(ChartSlimming, EachDateTellsItsTimeInUseAndItsFirstAndLastUse)
{
    // Time in use is the number of '0' slots times 5 minutes, while the bracket spans first to
    // last use, gaps included. With a gap: 41 + 3 + 1 = 45 slots make 225 minutes, 3 hours 45;
    // slot 109 is 09:05 and slot 224 is 18:40. Full hours are told without minutes.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> ranges;  // slots [from, to] recorded with the state
        char state;
        const char* tip;
    } cases[] = {
        {"nothing recorded", {}, '0', "使用なし"},
        {"the screen saver only", {{0, 287}}, '1', "使用なし"},
        {"one slot", {{109, 109}}, '0', "使用 5分 (09:05〜09:05)"},
        {"an hour", {{12, 23}}, '0', "使用 1時間 (01:00〜01:55)"},
        {"with a gap", {{109, 149}, {200, 202}, {224, 224}}, '0', "使用 3時間45分 (09:05〜18:40)"},
        {"the whole day", {{0, 287}}, '0', "使用 24時間 (00:00〜23:55)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlotMap map(kToday);
        // A value the chart does not show is not use (where no range records the slot).
        map.store(formatDateKey(addDays(kToday, -90)) + "2355", "x");
        // Stored after the "x" so that a range reaching slot 287 replaces it: the whole day needs
        // all 288 slots for its 24 hours. The day 90 days back is the page's first row, the one
        // firstDayTip reads.
        for (const auto& [from, to] : c.ranges)
            for (int slot = from; slot <= to; ++slot) {
                char time[32];
                std::snprintf(time, sizeof time, "%02d%02d", slot / 12, slot % 12 * 5);
                map.store(formatDateKey(addDays(kToday, -90)) + time, std::string(1, c.state));
            }
        EXPECT_EQ(firstDayTip(slimChartPage(writtenPage(map))).toStdString(), c.tip);
    }
}

TEST(ChartSlimming, LinesThatAreNotTheWritersStayAsTheyAre)
{
    const std::string written = lines::imageCell('0', "00:00");
    // Near misses of the writer's cells. The last begins with a complete written cell, so matching
    // only the start of a line would wrongly take it.
    const struct {
        const char* what;
        std::string text;
    } foreign[] = {
        {"quoted source", "<td><img src=\"0.gif\" width=2 height=12 alt=00:05></td>"},
        {"other width", "<td><img src=1.gif width=3 height=12 alt=00:10></td>"},
        {"other height", "<td><img src=1.gif width=2 height=13 alt=00:10></td>"},
        {"other picture", "<td><img src=2.gif width=2 height=12 alt=00:10></td>"},
        {"other label", "<td><img src=1.gif width=2 height=12 alt=9:05></td>"},
        {"upper case", "<TD><IMG SRC=1.gif WIDTH=2 HEIGHT=12 ALT=00:10></TD>"},
        {"empty cell of another width", "<td width=3></td>"},
        {"more after the cell", written + "<b>"},
    };
    for (const auto& c : foreign) {
        SCOPED_TRACE(c.what);
        // The foreign line stands between two written cells, so it must end one run and let
        // another begin after it.
        const QByteArray page = line(std::string(lines::kRowStart)) + line(written) + line(c.text) +
                                line(written) + line(std::string(lines::kRowEnd));
        const QByteArray slim = slimChartPage(page);
        // The first canvas closes with its single cell, the foreign line follows byte for byte,
        // and a new canvas opens right after it.
        EXPECT_TRUE(slim.contains("data-cells=\"0\" data-tips=\"00:00\"></canvas></td>\r\n" +
                                  line(c.text) + "<td><canvas"));
        EXPECT_EQ(canvases(slim).size(), 2u);
    }
    // A cell line ended by LF alone is not the writer's either.
    const QByteArray bare = QByteArray::fromStdString(written) + "\n";
    EXPECT_EQ(slimChartPage(bare), bare);

    // A page without any of the writer's cells comes back unchanged: no hiding, no script.
    const QByteArray noCells =
        line(std::string(lines::kPageHead)) + line(std::string(lines::kRowStart)) +
        line(std::string(lines::kRowEnd)) + line(std::string(lines::kPageEnd));
    EXPECT_EQ(slimChartPage(noCells), noCells);
    EXPECT_EQ(slimChartPage(QByteArray()), QByteArray());
}

}  // namespace
}  // namespace kuvra

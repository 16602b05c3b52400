#include "panes/host/chart_canvas.h"

#include <QFile>

#include "chart/chart_page.h"
#include "chart/page_lines.h"

namespace kuvra {
namespace {

namespace lines = page_lines;

// "hh:mm" of slot `slot` (0 .. 287), as the page writer labels its cell; the end of the day,
// "24:00", for 288.
std::string slotLabel(int slot)
{
    const int hour = slot / 12;
    const int minute = slot % 12 * 5;
    return {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10), ':',
            static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
}

// `text` as an attribute value of the ASCII page: every other character as a reference, so
// that the page needs no declared encoding.
std::string asciiAttribute(const QString& text)
{
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80 && c != u'"' && c != u'&' && c != u'<')
            out += static_cast<char>(c.unicode());
        else
            out += "&#" + std::to_string(c.unicode()) + ';';
    }
    return out;
}

void appendLine(std::string& out, std::string_view line)
{
    out += line;
    out += lines::kLineEnd;
}

// The day's label cell, titled with its use tip.
std::string labelLine(const DayTotals& day)
{
    const int dayOfWeek = weekday(day.date);
    std::string line =
        lines::labelCell(formatDateLabel(day.date), dayOfWeek == 0 || dayOfWeek == 6);
    line.insert(3, " title=\"" + asciiAttribute(dayUseTip(day)) + "\"");  // after "<td"
    return line;
}

// The day's canvas cell: a character a slot (its state, '-' for none), the day's label for the
// cells' tips, and whether it is today's.
std::string canvasLine(const SlotMap& slots, const LocalDateTime& day, bool today)
{
    std::string cells;
    for (int slot = 0; slot < kSlotsPerDay; ++slot) {
        const std::string_view value = slots.valueAt(day, slot);
        const bool recorded = value == "0" || value == "1";
        cells += recorded ? value[0] : '-';
    }
    const int width = kSlotsPerDay * std::stoi(std::string(lines::kBarWidth));
    return "<td><canvas width=" + std::to_string(width) +
           " height=" + std::string(lines::kBarHeight) + " data-cells=\"" + cells +
           "\" data-day=\"" + formatDateLabel(day) + "\"" + (today ? " data-today" : "") +
           "></canvas></td>";
}

}  // namespace

std::string chartCanvasPage(const SlotMap& slots, const LocalDateTime& today,
                            std::string_view script)
{
    std::string out;
    out.reserve(kChartDays * 2 * kSlotsPerDay + 16 * 1024);
    out += "<script>";
    out += script;
    out += "</script>";
    appendLine(out, lines::kPageHead);
    const UsageTotals totals = usageTotals(slots, today);
    for (const DayTotals& day : totals.days) {
        appendLine(out, lines::kRowStart);
        appendLine(out, labelLine(day));
        appendLine(out, canvasLine(slots, day.date, &day == &totals.days.back()));
        appendLine(out, lines::kRowEnd);
    }
    appendLine(out, lines::kPageEnd);
    out += "<script>kuvraDrawChart(";
    out += lines::kBarWidth;
    out += ',';
    out += lines::kBarHeight;
    out += ",'";
    out += lines::kPictureSuffix;
    out += "');</script>";
    return out;
}

QString dayUseTip(const DayTotals& day)
{
    if (day.usedSlots == 0)
        return QStringLiteral("使用なし");
    const int minutes = day.usedSlots * 5;
    QString tip = QStringLiteral("使用 ");
    if (minutes >= 60)
        tip += QString::number(minutes / 60) + QStringLiteral("時間");
    if (minutes % 60 != 0)
        tip += QString::number(minutes % 60) + QStringLiteral("分");
    // The last use ends with its slot: a last slot of 21:25 is use until 21:30.
    tip += QStringLiteral(" (") + QString::fromStdString(slotLabel(day.firstUsedSlot)) +
           QStringLiteral("〜") + QString::fromStdString(slotLabel(day.lastUsedSlot + 1)) +
           QStringLiteral(")");
    return tip;
}

QByteArray chartCanvasScript()
{
    QFile file(QStringLiteral(":/kuvra/chart_canvas.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<LocalDateTime> dayOfDateKey(const QString& key)
{
    if (key.size() != 8)
        return std::nullopt;
    for (const QChar c : key)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const LocalDateTime day{key.left(4).toInt(), key.mid(4, 2).toInt(), key.right(2).toInt()};
    // A date that does not exist comes back from the calendar as another one.
    if (day.month < 1 || day.month > 12 || day.day < 1 ||
        formatDateKey(addDays(day, 0)) != key.toStdString())
        return std::nullopt;
    return day;
}

}  // namespace kuvra

#include "chart/chart_page.h"

#include <string_view>

namespace kuvra {

namespace {

constexpr std::string_view kPageHead =
    "<html><body topmargin=0 leftmargin=0><table border=0 cellspacing=0 cellpadding=0>\r\n";
constexpr std::string_view kRowStart = "<tr bgcolor=#D5E6FF height=19>\r\n";
constexpr std::string_view kWeekendLabelStart = "<td><font style=\"color:#888888; font-size:13px; margin:2px;\">";
constexpr std::string_view kWeekdayLabelStart = "<td><font style=\"color:#2D394A; font-size:13px; margin:2px;\">";
constexpr std::string_view kLabelEnd = "</font></td>\r\n";
constexpr std::string_view kRowEnd = "</tr><tr><td height=1></td></tr>\r\n";
constexpr std::string_view kPageEnd = "</table><a name=latest></body></html>\r\n";
constexpr std::string_view kBarWidth = "2";

// Collects lines and hands them to the file in large pieces, so a line costs no virtual call.
class LineSink {
public:
    explicit LineSink(OutputFile& file) : file_(file) { buffer_.reserve(kCapacity + 256); }
    void append(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kCapacity) flush();
    }
    void flush() {
        if (buffer_.empty()) return;
        file_.write(buffer_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;
    OutputFile& file_;
    std::string buffer_;
};

void putTwoDigits(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool writeChartPage(const SlotMap& map, const LocalDateTime& today, OutputFile& page, OutputFile& swap,
                    const std::function<bool()>& afterSlot) {
    LineSink pageLines(page);
    LineSink swapLines(swap);

    // Edited in place for every slot: "yyyymmddhhmm" and the record "yyyymmddhhmmS\r\n".
    std::string key(12, '0');
    char record[15];
    record[13] = '\r';
    record[14] = '\n';
    // "<td><img src=S.gif width=2 height=12 alt=hh:mm></td>\r\n"
    std::string imageCell = "<td><img src=0.gif width=";
    imageCell += kBarWidth;
    imageCell += " height=12 alt=";
    const std::size_t stateAt = 13;
    const std::size_t labelAt = imageCell.size();
    imageCell += "00:00></td>\r\n";
    std::string emptyCell = "<td width=";
    emptyCell += kBarWidth;
    emptyCell += "></td>\r\n";

    pageLines.append(kPageHead);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const LocalDateTime day = addDays(today, offset);
        const int dayOfWeek = weekday(day);
        pageLines.append(kRowStart);
        pageLines.append(dayOfWeek == 0 || dayOfWeek == 6 ? kWeekendLabelStart : kWeekdayLabelStart);
        pageLines.append(formatDateLabel(day));
        pageLines.append(kLabelEnd);
        key.replace(0, 8, formatDateKey(day));

        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            const int hour = slot / 12;
            const int minute = slot % 12 * 5;
            putTwoDigits(&key[8], hour);
            putTwoDigits(&key[10], minute);

            // One lookup: the value written to the swap file is the one the cell shows.
            const auto found = map.find(key);
            const std::string_view value = found == map.end() ? std::string_view() : std::string_view(found->second);
            if (value.empty()) {
                pageLines.append(emptyCell);
            } else if (value == "0" || value == "1") {
                imageCell[stateAt] = value[0];
                putTwoDigits(&imageCell[labelAt], hour);
                putTwoDigits(&imageCell[labelAt + 3], minute);
                pageLines.append(imageCell);
                key.copy(record, 12);
                record[12] = value[0];
                swapLines.append(std::string_view(record, sizeof record));
            }
            if (afterSlot && !afterSlot()) {
                pageLines.flush();
                swapLines.flush();
                return false;
            }
        }
        pageLines.append(kRowEnd);
    }
    pageLines.append(kPageEnd);
    pageLines.flush();
    swapLines.flush();
    return true;
}

}  // namespace kuvra

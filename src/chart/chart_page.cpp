#include "chart/chart_page.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "chart/page_lines.h"

namespace kuvra {

namespace {

using namespace page_lines;

// Collects lines and hands them to the file in large pieces, so a line costs no virtual call.
class LineSink {
public:
    explicit LineSink(OutputFile& file) : file_(file), buffer_(new char[kCapacity + kSlack]) {}
    void append(std::string_view text)
    {
        if (text.size() > kSlack) {
            flush();
            file_.write(text);
            return;
        }
        std::memcpy(buffer_.get() + size_, text.data(), text.size());
        advance(text.size());
    }
    // A line whose length is known when compiling: copied without a call.
    template <std::size_t N>
    void appendFixed(const char* text)
    {
        static_assert(N <= kSlack);
        std::memcpy(buffer_.get() + size_, text, N);
        advance(N);
    }
    // Copies a template line of N characters and returns where it lies, so that its variable
    // characters are filled in the buffer itself (a template edited in place before each copy
    // would stall the copy's loads on the byte stores); then commit<N>().
    template <std::size_t N>
    char* place(const char* text)
    {
        static_assert(N <= kSlack);
        char* at = buffer_.get() + size_;
        std::memcpy(at, text, N);
        return at;
    }
    template <std::size_t N>
    void commit()
    {
        advance(N);
    }
    void flush()
    {
        if (size_ == 0)
            return;
        const std::size_t size = size_;
        size_ = 0;
        file_.write(std::string_view(buffer_.get(), size));
    }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;
    static constexpr std::size_t kSlack = 256;  // room past kCapacity for one line
    void advance(std::size_t n)
    {
        size_ += n;
        if (size_ >= kCapacity)
            flush();
    }
    OutputFile& file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0;
};

// The slot cells and the record with their line ends, as they are copied.
constexpr std::size_t kImageLineLength = kImageCellLength + kLineEnd.size();
constexpr std::size_t kEmptyLineLength = kEmptyCellLength + kLineEnd.size();
constexpr std::size_t kRecordLength = 15;

// Appends one fixed line and its line end.
void appendLine(LineSink& sink, std::string_view line)
{
    sink.append(line);
    sink.append(kLineEnd);
}

void putTwoDigits(char* out, int value)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

bool writeChartPage(const SlotMap& map, const LocalDateTime& today, OutputFile& page,
                    OutputFile& swap, const std::function<bool()>& afterSlot)
{
    LineSink pageLines(page);
    LineSink swapLines(swap);

    // Edited in place for every slot: "yyyymmddhhmm". The record "yyyymmddhhmmS\r\n" of a day.
    std::string key(12, '0');
    char record[kRecordLength];
    std::memset(record, '0', sizeof record);
    record[13] = '\r';
    record[14] = '\n';
    // An image cell's template, its state and label filled in where it is copied.
    const std::string imageCellLine = imageCell('0', "00:00") + std::string(kLineEnd);
    const std::string emptyCellLine = emptyCell() + std::string(kLineEnd);

    appendLine(pageLines, kPageHead);
    for (int offset = -(kChartDays - 1); offset <= 0; ++offset) {
        const LocalDateTime day = addDays(today, offset);
        const int dayOfWeek = weekday(day);
        appendLine(pageLines, kRowStart);
        appendLine(pageLines, labelCell(formatDateLabel(day), dayOfWeek == 0 || dayOfWeek == 6));
        key.replace(0, 8, formatDateKey(day));
        key.copy(record, 8);

        for (int slot = 0; slot < kSlotsPerDay; ++slot) {
            const int hour = slot / 12;
            const int minute = slot % 12 * 5;
            putTwoDigits(&key[8], hour);
            putTwoDigits(&key[10], minute);

            // One lookup: the value written to the swap file is the one the cell shows.
            const std::string_view value = map.lookup(key);
            if (value.empty()) {
                pageLines.appendFixed<kEmptyLineLength>(emptyCellLine.data());
            } else if (value == "0" || value == "1") {
                char* cell = pageLines.place<kImageLineLength>(imageCellLine.data());
                cell[kImageStateAt] = value[0];
                putTwoDigits(cell + kImageLabelAt, hour);
                putTwoDigits(cell + kImageLabelAt + 3, minute);
                pageLines.commit<kImageLineLength>();
                char* line = swapLines.place<kRecordLength>(record);
                putTwoDigits(line + 8, hour);
                putTwoDigits(line + 10, minute);
                line[12] = value[0];
                swapLines.commit<kRecordLength>();
            }
            if (afterSlot && !afterSlot()) {
                pageLines.flush();
                swapLines.flush();
                return false;
            }
        }
        appendLine(pageLines, kRowEnd);
    }
    appendLine(pageLines, kPageEnd);
    pageLines.flush();
    swapLines.flush();
    return true;
}

}  // namespace kuvra

#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "calendar/calendar.h"
#include "chart/line_sink.h"
#include "chart/page_lines.h"
#include "platform/file_system.h"

namespace kuvra {

// A slot's time of day: 00:00 to 23:55.
struct SlotTime {
    int hour;
    int minute;
};

// The two files of one page phase: the chart page and the swap file, written through buffers.
// The lines of a slot are copied from templates made once and filled in where they are copied,
// and the record of a day's slot is kept and edited in place, so a slot costs no allocation.
class ChartOutput {
public:
    ChartOutput(OutputFile& page, OutputFile& swap) : page_(page), swap_(swap)
    {
        copyLine(imageCellLine_, page_lines::imageCell('0', "00:00"));
        copyLine(emptyCellLine_, page_lines::emptyCell());
        std::memset(record_, '0', sizeof record_);
        record_[kRecordLength - 2] = '\r';
        record_[kRecordLength - 1] = '\n';
    }

    // A line of the page and its line end.
    void pageLine(std::string_view line)
    {
        page_.append(line);
        page_.append(page_lines::kLineEnd);
    }

    // The day whose slots follow: the date of their records in the swap file.
    void startDay(const LocalDateTime& day) { formatDateKey(day).copy(record_, 8); }

    // The cell of a slot that has no record.
    void emptySlot() { page_.appendFixed<kEmptyLineLength>(emptyCellLine_); }
    // A slot at `time` recorded with the state digit `state`: its picture on the page and its
    // record in the swap file.
    void recordedSlot(SlotTime time, char state)
    {
        char* cell = page_.place<kImageLineLength>(imageCellLine_);
        cell[page_lines::kImageStateAt] = state;
        putTwoDigits(cell + page_lines::kImageLabelAt, time.hour);
        putTwoDigits(cell + page_lines::kImageLabelAt + 3, time.minute);
        page_.commit<kImageLineLength>();
        char* line = swap_.place<kRecordLength>(record_);
        putTwoDigits(line + 8, time.hour);
        putTwoDigits(line + 10, time.minute);
        line[12] = state;
        swap_.commit<kRecordLength>();
    }

    // A record of the swap file alone: "yyyymmddhhmm" and the state digit.
    void swapRecord(std::string_view key, char state)
    {
        swap_.append(key);
        swap_.append(std::string_view(&state, 1));
        swap_.append(page_lines::kLineEnd);
    }

    // Hands what is buffered to the files.
    void flush()
    {
        page_.flush();
        swap_.flush();
    }

private:
    static constexpr std::size_t kImageLineLength =
        page_lines::kImageCellLength + page_lines::kLineEnd.size();
    static constexpr std::size_t kEmptyLineLength =
        page_lines::kEmptyCellLength + page_lines::kLineEnd.size();
    static constexpr std::size_t kRecordLength = 15;  // "yyyymmddhhmmS\r\n"

    // A line and its line end into a template of exactly that length.
    template <std::size_t N>
    static void copyLine(char (&to)[N], const std::string& line)
    {
        static_assert(N > page_lines::kLineEnd.size());
        line.copy(to, N - page_lines::kLineEnd.size());
        page_lines::kLineEnd.copy(to + N - page_lines::kLineEnd.size(),
                                  page_lines::kLineEnd.size());
    }
    static void putTwoDigits(char* out, int value)
    {
        out[0] = static_cast<char>('0' + value / 10);
        out[1] = static_cast<char>('0' + value % 10);
    }

    LineSink page_;
    LineSink swap_;
    char imageCellLine_[kImageLineLength];
    char emptyCellLine_[kEmptyLineLength];
    char record_[kRecordLength];
};

}  // namespace kuvra

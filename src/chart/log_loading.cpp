/*
 * Reads the log in pieces of up to 64 KB, has a LineReader cut them into lines and stores each
 * line in the map, whether or not it has the form of a record. Lines without that form are also
 * counted. What the reading found is handed over by a destructor, so success, a stop and an
 * exception all report alike.
 */
#include "chart/log_loading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "chart/line_reader.h"
#include "chart/record_line.h"

namespace kuvra {

namespace {

constexpr std::size_t kReadBufferSize =
    64 * 1024;  // heap-sized: reused, not faulted in per refresh
constexpr std::size_t kKeyLength = 12;

}  // namespace

void storeLine(SlotMap& map, std::string_view line)
{
    // Key and value overlap in a line of 12 characters or fewer: "202403050935" is stored whole as
    // the key, with value "5".
    const std::string_view key = line.substr(0, kKeyLength);
    // An empty line needs its own case, since size() - 1 would wrap and substr() would throw.
    const std::string_view value = line.empty() ? std::string_view() : line.substr(line.size() - 1);
    map.store(key, value);
}

bool loadSlotMap(InputFile& file, SlotMap& map, const std::function<bool()>& afterRead,
                 LogReading* reading)
{
    const std::unique_ptr<char[]> buffer(new char[kReadBufferSize]);  // not zeroed: it is read into
    LineReader reader;
    RecordLines records;
    std::size_t notRecords = 0;
    auto store = [&](std::string_view line) {
        if (!records.isRecord(line, reader.lineWasLonger()))
            ++notRecords;
        storeLine(map, line);
    };
    // Told however the reading ends, a failed read included.
    struct Report {
        LogReading* reading;
        const LineReader& reader;
        const std::size_t& notRecords;
        std::optional<FileIdentity> file;
        // Saved because finish() forgets the partial line: with 100 bytes fed and the last line
        // begun at 80, the reader would afterwards answer 100.
        std::uint64_t unfinishedLineAt = 0;  // as the last read left it, before finish()
        ~Report()
        {
            if (!reading)
                return;
            reading->mark.found = true;
            reading->mark.file = file;
            reading->mark.size = reader.bytesFed();
            reading->mark.unfinishedLineAt = unfinishedLineAt;
            reading->notRecords = notRecords;
        }
    } report{reading, reader, notRecords, file.identity()};
    for (;;) {
        const std::size_t n = file.read(buffer.get(), kReadBufferSize);
        if (n == 0)
            break;
        reader.feed(std::string_view(buffer.get(), n), store);
        // Updated before afterRead, so that a stop there still reports the position of this piece.
        report.unfinishedLineAt = reader.unfinishedLineAt();
        if (afterRead && !afterRead())
            return false;
    }
    // Reached only at the end of the file: after a stop or a failed read, an unfinished line is
    // not stored.
    reader.finish(store);
    return true;
}

bool loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map,
                 const std::function<bool()>& afterRead, LogReading* reading)
{
    const std::unique_ptr<InputFile> file = files.openForReading(path);
    return loadSlotMap(*file, map, afterRead, reading);
}

}  // namespace kuvra

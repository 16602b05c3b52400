#include "chart/log_loading.h"

#include <cstddef>
#include <memory>

#include "chart/line_reader.h"

namespace kuvra {

namespace {

constexpr std::size_t kReadBufferSize =
    64 * 1024;  // heap-sized: reused, not faulted in per refresh
constexpr std::size_t kKeyLength = 12;

}  // namespace

void storeLine(SlotMap& map, std::string_view line)
{
    const std::string_view key = line.substr(0, kKeyLength);
    const std::string_view value = line.empty() ? std::string_view() : line.substr(line.size() - 1);
    map.store(key, value);
}

bool loadSlotMap(InputFile& file, SlotMap& map, const std::function<bool()>& afterRead)
{
    const std::unique_ptr<char[]> buffer(new char[kReadBufferSize]);  // not zeroed: it is read into
    LineReader reader;
    auto store = [&map](std::string_view line) { storeLine(map, line); };
    for (;;) {
        const std::size_t n = file.read(buffer.get(), kReadBufferSize);
        if (n == 0)
            break;
        reader.feed(std::string_view(buffer.get(), n), store);
        if (afterRead && !afterRead())
            return false;
    }
    reader.finish(store);
    return true;
}

bool loadSlotMap(FileSystem& files, const std::string& path, SlotMap& map,
                 const std::function<bool()>& afterRead)
{
    const std::unique_ptr<InputFile> file = files.openForReading(path);
    return loadSlotMap(*file, map, afterRead);
}

}  // namespace kuvra
